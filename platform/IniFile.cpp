#include "IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

#include "AnsiText.h"
#include "FlushFolder.h"
#include "IniText.h"

namespace {

// ---- The file on disk

// What is at the file's path.
struct TFileRead {
    // Unusable: there, but no regular file it can read, or a path that may
    // not be followed
    enum { Missing, Read, Unusable } State = Missing;
    std::string Data;
    struct stat Info {};
};

// Reads the whole of the regular file open at `fd` (from its start, without
// moving its offset) into `file`: Read, or Unusable when it is no regular
// file or a read fails.
void ReadOpen(int fd, TFileRead& file)
{
    file.State = TFileRead::Unusable;
    if (::fstat(fd, &file.Info) != 0 || !S_ISREG(file.Info.st_mode))
        return;
    std::string data;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(data.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return;
        if (got == 0)
            break;
        data.append(buffer, static_cast<size_t>(got));
    }
    file.State = TFileRead::Read;
    file.Data = std::move(data);
}

// An open descriptor, closed with the object.
class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFd(TFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TFd& operator=(TFd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// ---- Where the file is
//
// The path is followed here rather than by the kernel, folder by folder,
// each folder opened once; the file is then opened, made, replaced and
// looked at in the folder found, by its name there, and never through a
// link. So the file that was checked is the one that is written: a link or
// a folder put in place of one on the path meanwhile leads nowhere else (a
// link found at the file's name itself means that the path has changed, and
// it is followed again). Through a link, a write replaces (or makes) the file
// that the link names, not the link, and a read reads that file; the
// kernel's rule for links in shared folders holds for both.

// Whether a link may be followed: in a folder that everyone may write and
// that has the sticky bit (as /tmp), only a link of the user's own or of the
// folder's owner is, so that no one can lead another user's write to a file
// of that user's.
bool MayFollow(const struct stat& link, const struct stat& folder)
{
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// Puts the names of the path's parts on `parts`, the first one last.
void PushParts(std::vector<std::string>& parts, std::string_view path)
{
    std::vector<std::string> names;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    parts.insert(parts.end(), names.rbegin(), names.rend());
}

// The folder that holds the file, open, and the file's name in it.
struct TWhere {
    TFd Folder;
    std::string Name;
};

// The folder `name` in the one open at `at`, open for finding names in it;
// none where `name` is no folder, or a link.
TFd OpenFolder(int at, const char* name)
{
    return TFd(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Where the file at `path` is: every link on the way followed, one at the
// file's name too, also to a file that does not exist yet. None when a link
// may not be followed (MayFollow), links go round in circles, a folder on
// the way is missing or cannot be looked into, or the path names a folder.
std::optional<TWhere> Locate(const std::string& path)
{
    std::vector<std::string> parts;
    PushParts(parts, path);
    TFd folder = OpenFolder(AT_FDCWD, path.starts_with('/') ? "/" : ".");
    for (int links = 0; folder.Get() >= 0 && !parts.empty();) {
        std::string name = std::move(parts.back());
        parts.pop_back();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            folder = OpenFolder(folder.Get(), "..");
            continue;
        }
        struct stat info {};
        if (::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && parts.empty())
                return TWhere{std::move(folder), std::move(name)};
            return std::nullopt;
        }
        if (S_ISLNK(info.st_mode)) {
            struct stat folderInfo {};
            char to[PATH_MAX];
            const ssize_t length = ::readlinkat(folder.Get(), name.c_str(), to, sizeof to);
            if (++links > 40 || ::fstat(folder.Get(), &folderInfo) != 0 || !MayFollow(info, folderInfo) ||
                length <= 0 || static_cast<size_t>(length) >= sizeof to)
                return std::nullopt;
            if (to[0] == '/')
                folder = OpenFolder(AT_FDCWD, "/");
            PushParts(parts, std::string_view(to, static_cast<size_t>(length)));
            continue;
        }
        if (parts.empty())
            return TWhere{std::move(folder), std::move(name)};
        // A folder on the way, or, when it has turned into a link since it
        // was looked at, none.
        folder = OpenFolder(folder.Get(), name.c_str());
    }
    return std::nullopt;
}

// Whether the file's name still stands for the file that `info` describes
// (a link there does not).
bool StillThere(const TWhere& where, const struct stat& info)
{
    struct stat now {};
    return ::fstatat(where.Folder.Get(), where.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == info.st_dev && now.st_ino == info.st_ino;
}

// ---- Taking turns
//
// Writers of the file take turns (two instances of the program, say): a
// writer holds the file from its reading through its write to the cut or the
// rename, and another one waits. A reader waits for a writer's turn to end
// too, so that it never reads a text that is being written in place; readers
// do not wait for one another. The turn is an advisory lock (flock) on the
// file itself, as no file beside it can be counted on where the folder takes
// no new file: a writer holds it alone, readers share it. A writer that
// replaces the file leaves the lock on the old one: one that got its turn on
// that one finds another file at the path, and tries again on that.

// How long a writer (or a reader) waits for its turn. A turn takes
// milliseconds (a small file and two flushes); one that lasts longer is
// stuck (a program stopped in its write, a disk that does not answer). The
// window waits meanwhile, so this stays below the few seconds after which
// desktops call a window hung; a Start that fails on it may simply be tried
// again.
constexpr auto TurnWait = std::chrono::seconds(3);

// How often the path is followed again when a link has come at the file's
// name since it was followed: a path that keeps changing fails.
constexpr int MaxPathChanges = 10;

// Between two tries of something that another program has to finish first.
void PauseBeforeTryingAgain()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

enum class TTurn { Taken, Busy, NoLocks };

// Waits until the file open at `fd` may be had with `lock` (LOCK_EX for a
// writer, LOCK_SH for a reader), at most until `deadline`; the turn lasts
// until `fd` is closed. NoLocks: the file system has no locks, so the call
// goes on as it would without them.
TTurn TakeTurn(int fd, int lock, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (::flock(fd, lock | LOCK_NB) == 0)
            return TTurn::Taken;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return TTurn::NoLocks;
        if (std::chrono::steady_clock::now() >= deadline)
            return TTurn::Busy;
        PauseBeforeTryingAgain();
    }
}

// The file at `path`, found (Locate, into `where`) and opened there with
// `flags`, its turn taken with `lock`, then read whole into `file`. No
// descriptor when the file is Missing or Unusable: no regular file, or a
// path that may not be followed. `turn` is Busy when the turn did not come
// before `deadline`: the file is read all the same.
TFd OpenInTurn(const std::string& path, int flags, int lock, std::chrono::steady_clock::time_point deadline,
               TFileRead& file, TTurn& turn, std::optional<TWhere>& where)
{
    for (int changes = 0;;) {
        file = TFileRead{};
        where = Locate(path);
        if (!where) {
            file.State = TFileRead::Unusable;
            return TFd();
        }
        // Not blocking: a FIFO must not wait for a writer.
        TFd fd(::openat(where->Folder.Get(), where->Name.c_str(),
                        flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.Get() < 0) {
            if (errno == ELOOP && ++changes < MaxPathChanges)
                continue;  // a link has come at the name
            file.State = errno == ENOENT ? TFileRead::Missing : TFileRead::Unusable;
            return TFd();
        }
        struct stat info {};
        if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            file.State = TFileRead::Unusable;
            return TFd();
        }
        turn = TakeTurn(fd.Get(), lock, deadline);
        // The writer before may have put a new file in its place.
        if (turn != TTurn::Busy && !StillThere(*where, info)) {
            if (std::chrono::steady_clock::now() < deadline) {
                PauseBeforeTryingAgain();
                continue;
            }
            turn = TTurn::Busy;
        }
        ReadOpen(fd.Get(), file);
        return fd;
    }
}

// What is at the path for a reader: read in its turn, or, when a writer's
// turn does not end in time, as it is.
TFileRead ReadFile(const std::string& fileName)
{
    TFileRead file;
    TTurn turn = TTurn::Taken;
    std::optional<TWhere> where;
    (void)OpenInTurn(fileName, O_RDONLY, LOCK_SH, std::chrono::steady_clock::now() + TurnWait, file, turn, where);
    return file;
}

// The file at `path` for a writer: found, its turn taken, then read whole.
// The descriptor (open for reading and writing) holds the turn; none when
// the file is Missing or Unusable, or when the turn did not come before
// `deadline` (`busy` set).
TFd HoldAndRead(const std::string& path, std::chrono::steady_clock::time_point deadline, TFileRead& file,
                bool& busy, std::optional<TWhere>& where)
{
    // Open for writing too: a file the user may read but not write is not
    // written, and some file systems lock only such descriptors.
    TTurn turn = TTurn::Taken;
    TFd held = OpenInTurn(path, O_RDWR, LOCK_EX, deadline, file, turn, where);
    busy = held.Get() >= 0 && turn == TTurn::Busy;
    if (busy || file.State != TFileRead::Read)
        return TFd();
    return held;
}

// ---- Writing

// Writes all of `data`; `written` (when given) counts the bytes that went
// in, also when the write fails part way.
bool WriteAll(int fd, std::string_view data, size_t* written = nullptr)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(n));
        if (written)
            *written += static_cast<size_t>(n);
    }
    return true;
}

// A new file beside the file, open for writing, and its name in the
// folder; -1 (errno set) when none could be made.
int CreateBeside(const TWhere& where, mode_t mode, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = where.Name + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        const int fd = ::openat(where.Folder.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Whether a failure to make a file says that the folder takes no new file
// from this user (rather than that the disk is in trouble).
bool FolderRefuses(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// Done; Failed; FolderRefuses: the folder takes no new file, or refuses to
// let it take the old one's place; Taken: there was no file, and another
// writer has made one meanwhile.
enum class TReplaced { Done, Failed, FolderRefuses, Taken };

// Gives the new file `temp` the file's name: over the old file, or, when
// there was none, only if none has come since. 0 or the errno.
int Rename(const TWhere& where, const std::string& temp, bool overOld)
{
    const int folder = where.Folder.Get();
    if (!overOld) {
        if (::renameat2(folder, temp.c_str(), folder, where.Name.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
        // A file system that cannot refuse to replace: as over an old file.
    }
    return ::renameat2(folder, temp.c_str(), folder, where.Name.c_str(), 0) == 0 ? 0 : errno;
}

// Puts `data` in place of the file: written whole into a new file in the
// same folder and flushed to disk, then renamed over the old one. `old` is
// the old file's state (mode and owner to keep), none for a new file. Unless
// Done, the old file is untouched and the new one gone.
TReplaced ReplaceFile(const TWhere& where, std::string_view data, const struct stat* old)
{
    // Until it has the old file's mode, no one else may open the new one:
    // someone who did could read what is written into it later.
    std::string temp;
    const int fd = CreateBeside(where, old ? 0600 : 0666, temp);
    if (fd < 0)
        return FolderRefuses(errno) ? TReplaced::FolderRefuses : TReplaced::Failed;
    bool ok = true;
    if (old) {
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid())
            (void)::fchown(fd, old->st_uid, old->st_gid);  // only root can; the file is then the user's
        ok = ::fchmod(fd, old->st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd, data) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    const int renamed = ok ? Rename(where, temp, old != nullptr) : 0;
    if (!ok || renamed != 0) {
        ::unlinkat(where.Folder.Get(), temp.c_str(), 0);
        if (renamed == EEXIST && !old)
            return TReplaced::Taken;
        // A shared folder with the sticky bit takes the new file but refuses
        // it the place of someone else's old one, and no file can take the
        // place of one mounted there on its own (EBUSY) or of one on another
        // file system (EXDEV): as a folder that takes no new file.
        const bool refused = FolderRefuses(renamed) || renamed == EBUSY || renamed == EXDEV;
        return refused ? TReplaced::FolderRefuses : TReplaced::Failed;
    }
    // The rename itself to disk; the new content is in place either way.
    FlushFolderAt(where.Folder.Get(), ".");
    return TReplaced::Done;
}

// Has room on the disk for the file to hold `grown` (the old text of
// `oldSize` bytes followed by its line of blanks), before any byte of it
// changes: the blocks are allocated ahead, past its end, and its length
// stays. Where the file system cannot do that, the file becomes `grown`: a
// program killed then leaves the old text followed by a line of blanks,
// which reads as the old text (zero bytes would be read as part of a last
// line without a line end). False, with the file cut back to `oldSize` and
// so as it was, when the room cannot be had.
bool ReserveRoom(int fd, off_t oldSize, std::string_view grown)
{
    const auto size = static_cast<off_t>(grown.size());
    if (size == 0)
        return true;
    int result = 0;
    do
        result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    while (result != 0 && errno == EINTR);
    bool ok = result == 0;
    if (!ok && (errno == EOPNOTSUPP || errno == ENOSYS)) {
        ok = size <= oldSize ||
             (::lseek(fd, oldSize, SEEK_SET) == oldSize && WriteAll(fd, grown.substr(static_cast<size_t>(oldSize))));
    }
    if (!ok)
        (void)::ftruncate(fd, oldSize);
    return ok;
}

// Puts the file back as it was before a write in place that failed after
// its room was had: `old` was the file's bytes, `written` what went in from
// its start, and `kept` how many bytes of it the file still holds (fewer
// once it was cut). The old bytes go back where they may have changed, then
// the old length, and all of it to disk. Best effort: when this fails too,
// nothing more can be done.
void PutBack(int fd, std::string_view old, std::string_view written, size_t kept)
{
    // Only bytes that the write changed are written again: on a disk that
    // ran out of room (a copy-on-write file system needs new blocks for
    // every block written over), every block not written counts. A cut
    // comes only after the whole text, which is no shorter than the old one.
    const auto same = static_cast<size_t>(std::mismatch(old.begin(), old.end(), written.begin(), written.end()).first -
                                          old.begin());
    const size_t from = std::min(same, kept);
    const size_t to = std::min(written.size(), old.size());
    if (from < to && ::lseek(fd, static_cast<off_t>(from), SEEK_SET) == static_cast<off_t>(from))
        (void)WriteAll(fd, old.substr(from, to - from));
    (void)::ftruncate(fd, static_cast<off_t>(old.size()));
    (void)::fsync(fd);
}

// Writes `data` over the file open for writing at `fd`, whose bytes are
// `old`, for a folder that takes no new file. Room for the whole text is had
// first, so that a full disk fails before anything changes; then the text
// goes in and reaches the disk, and the file is cut to its new length. Until
// the cut, a shorter text is followed by a line of blanks up to the old
// length, so that a cut lost in a power cut leaves blanks behind it rather
// than old lines. The blank lines go on the file's own line end `eol`. When
// anything fails after the room was had (a copy-on-write file system may
// run out of room even then), the old bytes and length are put back before
// the failure is told. False when the write failed.
bool WriteInPlace(int fd, std::string_view old, std::string_view data, std::string_view eol)
{
    // From the room had to the cut the file is as long as the longer text,
    // the shorter one followed by its line of blanks; a line end that does
    // not fit before the blanks makes both longer.
    size_t length = std::max(old.size(), data.size());
    std::string grown;
    std::string text;
    for (;;) {
        grown = FollowedByBlanks(old, length, eol);
        text = FollowedByBlanks(data, length, eol);
        if (grown.size() == length && text.size() == length)
            break;
        length = std::max(grown.size(), text.size());
    }
    if (!ReserveRoom(fd, static_cast<off_t>(old.size()), grown))
        return false;
    size_t written = 0;
    bool ok = ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, text, &written) && ::fsync(fd) == 0;
    const bool cut = ok;  // from here on, the bytes past the new length may be gone
    ok = ok && ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 && ::fsync(fd) == 0;
    if (ok)
        return true;
    PutBack(fd, old, std::string_view(text).substr(0, written), cut ? data.size() : text.size());
    return false;
}

} // namespace

std::string TIniValues::ReadString(std::string_view section, std::string_view ident, std::string_view def) const
{
    return TIniText(data_).Value(section, ident).value_or(std::string(def));
}

int32_t TIniValues::ReadInteger(std::string_view section, std::string_view ident, int32_t def) const
{
    const auto text = ReadString(section, ident, "");
    return text.empty() ? def : StrToIntDef(text, def);
}

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

TIniValues TIniFile::Read() const
{
    TIniValues values;
    auto file = ReadFile(fileName_);
    if (file.State == TFileRead::Read)
        values.data_ = std::move(file.Data);
    return values;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view def) const
{
    return Read().ReadString(section, ident, def);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view ident, int32_t def) const
{
    return Read().ReadInteger(section, ident, def);
}

void TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value)
{
    WriteStrings({{section, ident, std::string(value)}});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view ident, int32_t value)
{
    WriteString(section, ident, std::to_string(value));
}

void TIniFile::WriteStrings(const std::vector<TEntry>& entries)
{
    const EIniFileException failure("Unable to write to " + fileName_);
    const auto deadline = std::chrono::steady_clock::now() + TurnWait;
    for (;;) {
        // The file as it is now that this writer has its turn: the keys that
        // this write does not set stay as the writer before left them.
        TFileRead file;
        bool busy = false;
        std::optional<TWhere> where;
        const TFd held = HoldAndRead(fileName_, deadline, file, busy, where);
        if (busy || file.State == TFileRead::Unusable)
            throw failure;
        // A file the user may not write stays as it is (root may, as before).
        if (file.State == TFileRead::Read &&
            ::faccessat(where->Folder.Get(), where->Name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
            throw failure;

        // A line of blanks that a write killed in place left goes now.
        TIniText ini(file.Data);
        ini.DropBlankLines();
        for (const auto& entry : entries)
            ini.Set(entry.Section, entry.Ident, entry.Value);
        const std::string data = ini.Text();

        const auto replaced = ReplaceFile(*where, data, file.State == TFileRead::Read ? &file.Info : nullptr);
        if (replaced == TReplaced::Done)
            return;
        // Another writer made the file meanwhile: its keys are kept too.
        if (replaced == TReplaced::Taken && std::chrono::steady_clock::now() < deadline) {
            PauseBeforeTryingAgain();
            continue;
        }
        // A folder that takes no new file (or no rename over the old one): the
        // file that the user may write is written in place, as safely as in
        // place allows (one that has been put in its place since it was read
        // is left alone).
        if (replaced == TReplaced::FolderRefuses && file.State == TFileRead::Read && StillThere(*where, file.Info) &&
            WriteInPlace(held.Get(), file.Data, data, ini.LineEnd()))
            return;
        throw failure;
    }
}

std::string TIniFile::ReadBack(std::string_view value)
{
    return std::string(TrimBlanks(value));
}
