/*
 * Opens a zip archive through libzip and hands out its entries as streams, cross-checking libzip's
 * view against the directory from read_directory. ZipReader::open keeps two descriptors on the
 * same file: libzip gets one, and the other serves the direct reads of the records. entry refuses
 * encrypted, unsupported or inconsistent entries before it opens the data, and ZipEntry::read then
 * holds the unpacked bytes to the declared size. Error codes from libzip become texts in
 * reader_text.
 */
#include "downloads/zip_reader.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include "game/names.hpp"

namespace turnpost::downloads {

namespace {

// The reader's texts: "i/o error", "invalid Zip archive: <reason>", "unsupported Zip archive:
// <reason>" and two more.
std::string reader_text(int code) {
    switch (code) {
        case ZIP_ER_SEEK: case ZIP_ER_READ: case ZIP_ER_OPEN: case ZIP_ER_TELL: case ZIP_ER_EOF: case ZIP_ER_CLOSE:
            return "i/o error";
        case ZIP_ER_COMPNOTSUPP: return "unsupported Zip archive: Compression method not supported";
        case ZIP_ER_ENCRNOTSUPP: case ZIP_ER_NOPASSWD: return "unsupported Zip archive: Password required to decrypt file";
        case ZIP_ER_WRONGPASSWD: return "provided password is incorrect";
        case ZIP_ER_NOENT: return "specified file not found in archive";
        case ZIP_ER_MULTIDISK: return "unsupported Zip archive: Multi-disk zip archives not supported";
        case ZIP_ER_NOZIP: return "invalid Zip archive: Not a zip archive";
        case ZIP_ER_INCONS: return "invalid Zip archive: Zip archive inconsistent";
        case ZIP_ER_CRC: return "invalid Zip archive: CRC-32 mismatch";
        case ZIP_ER_ZLIB: return "invalid Zip archive: Compressed data invalid";
        default: {
            // Codes without a fixed text use libzip's own wording. It is copied into text before
            // zip_error_fini, which may free it.
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            std::string text = std::string("invalid Zip archive: ") + zip_error_strerror(&error);
            zip_error_fini(&error);
            return text;
        }
    }
}

std::string reader_text(zip_error_t* error) { return reader_text(error ? zip_error_code_zip(error) : ZIP_ER_INTERNAL); }

bool is_aes(std::uint16_t method) {
    return method == ZIP_EM_AES_128 || method == ZIP_EM_AES_192 || method == ZIP_EM_AES_256;
}

}  // namespace

ZipEntry::ZipEntry(ZipEntry&& other) noexcept
    : file_(other.file_), name_(std::move(other.name_)), name_has_nul_(other.name_has_nul_), size_(other.size_),
      produced_(other.produced_) {
    // Leaves the source without a file, so that its destructor does not close the handle a second
    // time.
    other.file_ = nullptr;
}

ZipEntry::~ZipEntry() {
    if (file_) zip_fclose(file_);
}

Result<std::size_t> ZipEntry::read(std::span<std::uint8_t> buffer) {
    zip_int64_t n = zip_fread(file_, buffer.data(), buffer.size());
    if (n < 0) return fail(reader_text(zip_file_get_error(file_)));
    auto count = static_cast<std::uint64_t>(n);
    // Never trust the declared size to bound the output: an entry that yields more is damaged,
    // and is refused as soon as it does.
    if (count > size_ - produced_) return fail("invalid Zip archive: entry is larger than its declared size");
    // produced_ never passes size_, so size_ - produced_ above cannot wrap. With a size of 10 and
    // 8 bytes produced, a read of 3 is refused and one of 2 is accepted.
    produced_ += count;
    // A zero count is taken as the end of the data. An empty buffer would give zero too, so the
    // caller must pass room for at least one byte.
    if (count == 0 && produced_ != size_) return fail("invalid Zip archive: entry is smaller than its declared size");
    return static_cast<std::size_t>(count);
}

Result<ZipReader> ZipReader::open(int fd) {
    // Duplicated before zip_fdopen, because fd belongs to libzip once that call succeeds. When it
    // fails, fd is still ours to close.
    int raw = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (raw < 0) {
        ::close(fd);
        return fail(reader_text(ZIP_ER_READ));
    }
    int code = 0;
    zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &code);
    if (!archive) {
        ::close(fd);
        ::close(raw);
        return fail(reader_text(code));
    }
    auto directory = read_directory(raw);
    zip_int64_t count = zip_get_num_entries(archive, 0);
    // A failed directory read keeps its own error. Equal counts let entry use libzip's index for
    // directory_ as well.
    if (directory && (count < 0 || directory->size() != static_cast<std::uint64_t>(count))) {
        directory = fail(reader_text(ZIP_ER_INCONS));
    }
    if (!directory) {
        zip_discard(archive);
        ::close(raw);
        return std::move(directory).take_error();
    }
    return ZipReader(archive, raw, std::move(*directory));
}

// A moved-from reader holds null and -1 and releases nothing. zip_discard closes libzip's side
// without writing to the archive.
ZipReader::~ZipReader() {
    if (archive_) zip_discard(archive_);
    if (fd_ >= 0) ::close(fd_);
}

std::uint64_t ZipReader::count() const {
    zip_int64_t n = zip_get_num_entries(archive_, 0);
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

Result<ZipEntry> ZipReader::entry(std::uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, index, 0, &st) != 0) return fail(reader_text(zip_get_error(archive_)));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        return fail(is_aes(st.encryption_method) ? reader_text(ZIP_ER_WRONGPASSWD) : reader_text(ZIP_ER_NOPASSWD));
    }
    if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
        return fail(reader_text(ZIP_ER_COMPNOTSUPP));
    }
    const char* decoded = zip_get_name(archive_, index, ZIP_FL_ENC_STRICT);
    if (!decoded) return fail(reader_text(zip_get_error(archive_)));
    // libzip and our own reading of the directory must see the same entry.
    const DirectoryEntry& record = directory_.at(index);
    if ((st.valid & ZIP_STAT_SIZE && st.size != record.size) ||
        (st.valid & ZIP_STAT_COMP_SIZE && st.comp_size != record.compressed)) {
        return fail(reader_text(ZIP_ER_INCONS));
    }
    if (auto local = check_local_header(fd_, record); !local) return std::move(local).take_error();
    std::string name = lossy_text(decoded);
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (!file) return fail(reader_text(zip_get_error(archive_)));
    bool has_nul = record.name.find('\0') != std::string::npos;
    // Without a size from libzip the entry counts as empty, and read refuses the first byte it
    // yields.
    return ZipEntry(file, std::move(name), has_nul, (st.valid & ZIP_STAT_SIZE) ? st.size : 0);
}

}  // namespace turnpost::downloads
