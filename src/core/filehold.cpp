#include "filehold.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#endif

namespace varunda::db {

namespace {

// In the engine's lock page, which begins at 1 GiB and is one of the file's 1 KiB pages: the
// engine locks its first 514 bytes only.
constexpr qint64 HoldByte = 0x40000000LL + 1000;

} // namespace

#ifdef Q_OS_WIN

struct FileHold::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

OVERLAPPED holdPlace() {
    OVERLAPPED at{};
    at.Offset = DWORD(HoldByte & 0xffffffff);
    at.OffsetHigh = DWORD(HoldByte >> 32);
    return at;
}

} // namespace

std::unique_ptr<FileHold> FileHold::take(const QString& path, Mode mode, bool* inUse) {
    if (inUse)
        *inUse = false;
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // Shared as the engine shares its own handles (reading and writing, never deleting): while
    // any connection has the file open, no other file can be renamed into its place.
    HANDLE file =
        CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && mode == Mode::Shared)
        file = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (inUse)
            *inUse = GetLastError() == ERROR_SHARING_VIOLATION;
        return nullptr;
    }
    OVERLAPPED at = holdPlace();
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == Mode::Alone ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!LockFileEx(file, flags, 0, 1, 0, &at)) {
        if (inUse)
            *inUse = GetLastError() == ERROR_LOCK_VIOLATION;
        CloseHandle(file);
        return nullptr;
    }
    auto handle = std::make_unique<Handle>();
    handle->file = file;
    return std::unique_ptr<FileHold>(new FileHold(std::move(handle)));
}

FileHold::~FileHold() {
    OVERLAPPED at = holdPlace();
    UnlockFileEx(handle_->file, 0, 1, 0, &at);
    CloseHandle(handle_->file);
}

#else

struct FileHold::Handle {
    int fd = -1;
    std::pair<dev_t, ino_t> file;
};

namespace {

// Closing any descriptor of a file drops every record lock this process holds on it, the
// engine's too (the system's rule). So a descriptor of ours is closed only once no hold of the
// program is left on the file, its connections closed before their holds; until then it waits.
struct Descriptors {
    int holds = 0;
    std::vector<int> idle;
};
std::mutex descriptorsMutex;
std::map<std::pair<dev_t, ino_t>, Descriptors> descriptors;

// Held by this open file alone where the system can (Linux): a second connection of this very
// process then counts as a holder of its own. Elsewhere the lock is the process's, which still
// keeps every other program out.
bool setLock(int fd, short type) {
    struct flock at {};
    at.l_type = type;
    at.l_whence = SEEK_SET;
    at.l_start = off_t(HoldByte);
    at.l_len = 1;
#ifdef F_OFD_SETLK
    if (fcntl(fd, F_OFD_SETLK, &at) == 0)
        return true;
    if (errno != EINVAL)
        return false;
#endif
    return fcntl(fd, F_SETLK, &at) == 0;
}

void retire(int fd, const std::pair<dev_t, ino_t>& file) {
    setLock(fd, F_UNLCK);
    std::lock_guard lock(descriptorsMutex);
    auto& kept = descriptors[file];
    kept.idle.push_back(fd);
    if (--kept.holds > 0)
        return;
    for (int idle : kept.idle)
        ::close(idle);
    descriptors.erase(file);
}

} // namespace

std::unique_ptr<FileHold> FileHold::take(const QString& path, Mode mode, bool* inUse) {
    if (inUse)
        *inUse = false;
    const QByteArray native = QFile::encodeName(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && mode == Mode::Shared && (errno == EACCES || errno == EROFS))
            fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        struct stat opened {};
        if (fstat(fd, &opened) != 0) {
            ::close(fd);
            return nullptr;
        }
        const std::pair<dev_t, ino_t> file{opened.st_dev, opened.st_ino};
        {
            std::lock_guard lock(descriptorsMutex);
            ++descriptors[file].holds;
        }
        if (!setLock(fd, mode == Mode::Alone ? F_WRLCK : F_RDLCK)) {
            const bool busy = errno == EACCES || errno == EAGAIN;
            retire(fd, file);
            if (inUse)
                *inUse = busy;
            return nullptr;
        }
        // A holder alone may have put another file under the name between the opening and the
        // lock: the hold must be on the file the name gives now.
        struct stat named {};
        if (::stat(native.constData(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            auto handle = std::make_unique<Handle>();
            handle->fd = fd;
            handle->file = file;
            return std::unique_ptr<FileHold>(new FileHold(std::move(handle)));
        }
        retire(fd, file);
    }
    if (inUse)
        *inUse = true;
    return nullptr;
}

FileHold::~FileHold() {
    retire(handle_->fd, handle_->file);
}

#endif

FileHold::FileHold(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

} // namespace varunda::db
