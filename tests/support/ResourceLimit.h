#pragma once

// A limit on a resource (setrlimit) for this process and the programs it starts, for as long
// as the object lives. A file-size limit (ulimit -f) is a disk that fills up, without root:
// the write that would pass it fails with EFBIG.
#include <sys/resource.h>

namespace lumbrel::test
{
class ResourceLimit
{
public:
    ResourceLimit (int resource, rlim_t limit) : which (resource)
    {
        ::getrlimit (which, &before);
        auto limited = before;
        limited.rlim_cur = limit;
        ::setrlimit (which, &limited);
    }
    ~ResourceLimit() { ::setrlimit (which, &before); }

    ResourceLimit (const ResourceLimit&) = delete;
    ResourceLimit& operator= (const ResourceLimit&) = delete;

private:
    int which;
    rlimit before {};
};
} // namespace lumbrel::test
