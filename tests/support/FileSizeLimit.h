#pragma once

// A disk that fills up, without root: the file-size limit (ulimit -f) makes the write that
// would pass it fail with EFBIG, in this process and in the programs it starts.
#include <sys/resource.h>

namespace lumbrel::test
{
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &before);
        auto limited = before;
        limited.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { ::setrlimit (RLIMIT_FSIZE, &before); }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    rlimit before {};
};
} // namespace lumbrel::test
