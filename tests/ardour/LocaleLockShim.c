/* Preloaded into Ardour's tools after AddressSanitizer's runtime, when the test runs Lumbrel's
   sanitised bundles inside Ardour. Under that runtime, two of glibc's locale locks wait for
   ever when first taken, with no other thread about (a known fault of preloading the runtime,
   google/sanitizers#1270): the one bindtextdomain takes as Ardour starts, and the one freelocale
   takes as a library of Ardour's is unloaded at exit. The tools run headless under LC_ALL=C
   and translate nothing, and a locale left unfreed at exit costs nothing, so these do
   nothing. */
#include <locale.h>

char* bindtextdomain (const char* domain, const char* folder)
{
    (void) domain;
    return (char*) folder;
}

char* bind_textdomain_codeset (const char* domain, const char* codeset)
{
    (void) domain;
    return (char*) codeset;
}

void freelocale (locale_t locale)
{
    (void) locale;
}
