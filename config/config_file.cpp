#include "config/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "base/text.h"
#include "model/message_boxes.h"
#include "model/settings.h"

namespace vellumar {

namespace {

using S = TGallerySettings;

// Where each setting lives, as file offsets. Every byte not covered by these
// tables (the gap after HTMLBaseName, the last byte) is zero padding.
struct TextField {
    size_t offset;
    size_t capacity;  // the field is capacity + 1 bytes: a length byte, then the text
    std::string S::*member;
};
struct IntegerField {
    size_t offset;
    std::string S::*member;  // held as decimal text
};
struct ChoiceField {
    size_t offset;
    int32_t items;  // valid indexes are 0 to items - 1; anything else means "none selected"
    int32_t S::*member;
};
struct FlagField {
    size_t offset;
    bool S::*member;
};

constexpr size_t kPath = 255;
constexpr size_t kName = 50;

const std::array<TextField, 18> kTexts = {{
    {4, kPath, &S::HeadFile},
    {260, kPath, &S::FootFile},
    {516, kPath, &S::DirFile},
    {772, kPath, &S::PicDir},
    {1087, kPath, &S::PictureEdit},
    {1343, kPath, &S::TextBoxEdit},
    {1599, kPath, &S::PicEmptyEdit},
    {1855, kPath, &S::TextEmptyEdit},
    {2111, kPath, &S::PicRezEdit},
    {2367, kPath, &S::PicSizeEdit},
    {2623, kPath, &S::BlockStart},
    {2879, kPath, &S::BlockSep},
    {3135, kPath, &S::BlockEnd},
    {3391, kPath, &S::HTMLImageLinkEdit},
    {3647, kName, &S::HTMLBaseName},
    {3704, kName, &S::ThumbDir},
    {3755, kPath, &S::HTMLFileHeader},
    {4011, kPath, &S::HTMLFileFooter},
}};

// In the order a save converts them, so the first bad field is the one reported.
const std::array<IntegerField, 10> kIntegers = {{
    {1028, &S::BrokenThumbSize},
    {1032, &S::ThumbWidth},
    {1036, &S::ThumbHeight},
    {1040, &S::TextBoxHeight},
    {1044, &S::TextFontSize},
    {1048, &S::ThumbLine},
    {1052, &S::RowsPerPage},
    {1056, &S::JQuality},
    {1060, &S::JEQuality},
    {3700, &S::HTMLDigits},
}};

const std::array<ChoiceField, 3> kChoices = {{
    {1064, static_cast<int32_t>(kSQualityItems.size()), &S::SQuality},
    {1068, static_cast<int32_t>(kSEQualityItems.size()), &S::SEQuality},
    {1072, static_cast<int32_t>(kTextBoxCaseItems.size()), &S::TextBoxCase},
}};

const std::array<FlagField, 11> kFlags = {{
    {1076, &S::PJPEG},
    {1077, &S::IncludeRes},
    {1078, &S::IncludeSize},
    {1079, &S::SaveBrokenThumbs},
    {1080, &S::VisConv},
    {1081, &S::UseDirList},
    {1082, &S::MoveBroken},
    {1083, &S::InsertPage},
    {1084, &S::ExtEnabled},
    {1085, &S::OWriteExisting},
    {1086, &S::LinkToHTML},
}};

int32_t GetInt32(const uint8_t* p) {
    const uint32_t u = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return static_cast<int32_t>(u);
}

void PutInt32(uint8_t* p, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t ValidChoice(int32_t index, int32_t items) { return index >= 0 && index < items ? index : -1; }

// The directory part of path, ending with "/" ("./" when path names no directory).
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The file a save replaces: a symbolic link is followed, so the link stays and
// its target gets the new content, as writing through the link would give.
std::string ResolveTarget(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;  // a dangling link is replaced itself
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// Creates a fresh temporary file beside target; -1 with errno set on failure.
int CreateTempBeside(const std::string& target, std::string& tempPath) {
    const std::string dir = DirectoryOf(target);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath =
            dir + ".vellumar-cfg-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes everything and syncs it to the disk. Returns 0 or the errno value.
int WriteAndSync(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

ConfigLoad ParseConfig(const uint8_t* data, size_t size, TGallerySettings& settings, MessageBoxes& boxes) {
    if (size < 4) throw ReadError();
    if (GetInt32(data) != kConfigVersion) {
        boxes.Warning("Old configuration file, it is ignored.");
        return ConfigLoad::OldVersion;
    }
    if (size < kConfigFileSize) throw ReadError();

    // Filled aside and handed over in one piece, so a failure changes nothing.
    TGallerySettings loaded = settings;
    for (const TextField& f : kTexts) {
        // A length beyond the capacity is never written; reading stops at the field's end.
        const size_t length = std::min<size_t>(data[f.offset], f.capacity);
        (loaded.*f.member).assign(reinterpret_cast<const char*>(data + f.offset + 1), length);
    }
    for (const IntegerField& f : kIntegers) loaded.*f.member = std::to_string(GetInt32(data + f.offset));
    for (const ChoiceField& f : kChoices) loaded.*f.member = ValidChoice(GetInt32(data + f.offset), f.items);
    for (const FlagField& f : kFlags) loaded.*f.member = data[f.offset] != 0;
    settings = std::move(loaded);
    return ConfigLoad::Loaded;
}

std::vector<uint8_t> EncodeConfig(const TGallerySettings& settings) {
    std::vector<uint8_t> bytes(kConfigFileSize, 0);
    PutInt32(bytes.data(), kConfigVersion);
    for (const IntegerField& f : kIntegers) PutInt32(bytes.data() + f.offset, StrToInt(settings.*f.member));
    for (const TextField& f : kTexts) {
        const std::string text = Utf8Prefix(settings.*f.member, f.capacity);
        bytes[f.offset] = static_cast<uint8_t>(text.size());
        std::memcpy(bytes.data() + f.offset + 1, text.data(), text.size());
    }
    for (const ChoiceField& f : kChoices)
        PutInt32(bytes.data() + f.offset, ValidChoice(settings.*f.member, f.items));
    for (const FlagField& f : kFlags) bytes[f.offset] = settings.*f.member ? 1 : 0;
    return bytes;
}

ConfigLoad LoadConfig(const std::string& path, TGallerySettings& settings, MessageBoxes& boxes) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is not a regular file anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ConfigLoad::NotOpened;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ConfigLoad::NotOpened;
    }
    std::array<uint8_t, kConfigFileSize> buffer;
    size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            throw InOutError("read", path, err);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return ParseConfig(buffer.data(), got, settings, boxes);
}

bool SaveConfig(const std::string& path, const TGallerySettings& settings) {
    // Converting first means a bad numeric text never reaches the disk.
    const std::vector<uint8_t> bytes = EncodeConfig(settings);

    const std::string target = ResolveTarget(path);
    struct stat old;
    const bool existed = ::stat(target.c_str(), &old) == 0;
    // What could not be opened for writing in place is passed over, as a failed create is.
    if (existed && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0)) return false;

    std::string temp;
    const int fd = CreateTempBeside(target, temp);
    if (fd < 0) return false;
    if (existed) {
        // The replacement keeps the old file's owner and permissions where the system allows
        // it; an ordinary user may not give a file away, and then it stays the user's own.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        }
        ::fchmod(fd, old.st_mode & 07777);
    }
    if (const int err = WriteAndSync(fd, bytes.data(), bytes.size()); err != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw InOutError("write to", path, err);
    }
    if (::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw InOutError("write to", path, err);
    }
    // The rename itself lasts only once the directory is on disk too.
    const int dirFd = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

std::string FolderChooserStart(const std::string& picDir) {
    if (picDir.empty()) return picDir;
    size_t cut = picDir.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(picDir[cut]) & 0xC0) == 0x80) --cut;
    return picDir.substr(0, cut);
}

}  // namespace vellumar
