#pragma once

#include <QString>
#include <memory>

namespace varunda::db {

// Who has a database file open. Every connection of the program holds its file shared for as
// long as it is open; a job that puts another file in its place (the key change) holds it
// alone, which is refused while any other connection, of this program or of another on any
// station, has it open, and keeps every new one out until it lets go.
//
// The engine's own locks last only as long as a transaction, so a desk that is open but idle
// holds none of them: this is a lock of the operating system of its own, on one byte of the
// engine's lock page (past the bytes the engine locks; the engine never reads or writes that
// page). The system drops it when the process ends, however it ends.
class FileHold {
public:
    enum class Mode { Shared, Alone };

    // The hold, or nothing: `inUse` tells whether another holder was in the way (otherwise
    // the file could not be opened at all, which the engine reports in its own words).
    static std::unique_ptr<FileHold> take(const QString& path, Mode mode, bool* inUse = nullptr);

    ~FileHold(); // lets go
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

private:
    struct Handle;
    explicit FileHold(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

} // namespace varunda::db
