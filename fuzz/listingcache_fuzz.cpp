// libFuzzer target over the listing cache file reader. The input is a cache
// file as it lies in the cache folder. Reading never crashes and never
// takes more entries than the file has lines for; what was read is written
// again (unless a name holds a line break the format cannot carry), and
// read back it is the same list.

#include "FuzzSupport.h"

#include "engine/FtpCache.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray folder;

bool writeInput(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    return ::close(fd) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQt();
    char name[] = "/tmp/bw-listingcache-fuzz-XXXXXX";
    FUZZ_CHECK(::mkdtemp(name) != nullptr);
    folder = name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray input = folder + "/in.cachef";
    const QByteArray output = folder + "/out.cachef";
    FUZZ_CHECK(writeInput(input, bytes));

    TMFtpFileInfoList list;
    list.Add("kept", "", "", "", "", "", "", "");
    if (!ftpcache::LoadCache(input, list, 0, ftpcache::TodayNumber())) {
        FUZZ_CHECK(list.Count() == 1); // a failed read leaves the list alone
        return 0;
    }
    FUZZ_CHECK(qsizetype(list.Count()) * 8 <= bytes.count('\n') + 1);
    if (!ftpcache::SaveCache(output, list))
        return 0;
    TMFtpFileInfoList again;
    FUZZ_CHECK(ftpcache::LoadCache(output, again, 0, ftpcache::TodayNumber()));
    FUZZ_CHECK(again.Count() == list.Count());
    for (int i = 0; i < list.Count(); ++i)
        FUZZ_CHECK(again.GetInfo(i) == list.GetInfo(i));
    return 0;
}
