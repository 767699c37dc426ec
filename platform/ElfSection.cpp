/*
 * readElfSection checks the ELF identification against this machine's byte order. It then picks
 * the 32-bit or 64-bit header layout for one template that walks the section header table. The
 * section-name string table is read into memory whole. The first section that has the name and
 * takes up file bytes gives the offset and size of what is read. Every read goes through
 * ReadOnlyFile::read, which refuses any range beyond the size taken at opening.
 */
#include "platform/ElfSection.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

namespace {

constexpr uint64_t kMaxNameTableSize = 1u << 20;

class ReadOnlyFile {
public:
    // size_ stays 0 for anything but a regular file, so every read then fails except a zero-length
    // one at offset 0.
    explicit ReadOnlyFile(const std::string& fileName) : fd_(open(fileName.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat status {};
        if (fd_ >= 0 && fstat(fd_, &status) == 0 && S_ISREG(status.st_mode))
            size_ = static_cast<uint64_t>(status.st_size);
    }
    bool opened() const { return fd_ >= 0; }
    ~ReadOnlyFile() {
        if (fd_ >= 0)
            close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool read(uint64_t offset, void* out, uint64_t count) const {
        // Written as count > size_ - offset, with offset checked first, so a huge offset or size
        // from a header cannot overflow the test.
        if (offset > size_ || count > size_ - offset)
            return false;
        auto* bytes = static_cast<char*>(out);
        while (count > 0) {
            // A zero result (the file shrank) or an error ends the read as a failure.
            const ssize_t got = pread(fd_, bytes, count, static_cast<off_t>(offset));
            if (got <= 0)
                return false;
            bytes += got;
            offset += static_cast<uint64_t>(got);
            count -= static_cast<uint64_t>(got);
        }
        return true;
    }

private:
    int fd_;
    uint64_t size_ = 0;
};

struct SectionPlace {
    uint64_t offset;
    uint64_t size;
};

bool isNamed(const std::vector<char>& names, uint64_t nameOffset, const std::string& name) {
    // Matching the NUL as well keeps ".note" from matching ".note.gnu". The size test keeps the
    // comparison inside the table.
    const std::string_view wanted(name.c_str(), name.size() + 1);  // with its NUL
    return nameOffset < names.size() && names.size() - nameOffset >= wanted.size() &&
           std::string_view(names.data() + nameOffset, wanted.size()) == wanted;
}

template <typename Header, typename SectionHeader>
std::optional<SectionPlace> findSection(const ReadOnlyFile& file, const std::string& name) {
    Header header{};
    // Entries of any other size would be read out of step with the table.
    if (!file.read(0, &header, sizeof header) || header.e_shentsize != sizeof(SectionHeader))
        return std::nullopt;
    const auto sectionHeader = [&](uint64_t index) -> std::optional<SectionHeader> {
        SectionHeader section{};
        if (!file.read(header.e_shoff + index * sizeof section, &section, sizeof section))
            return std::nullopt;
        return section;
    };
    // Files with very many sections keep the true counts in section 0.
    const auto first = sectionHeader(0);
    if (!first)
        return std::nullopt;
    // e_shnum 0 means the count is in section 0's sh_size; SHN_XINDEX means the name table's index
    // is in its sh_link.
    const uint64_t count = header.e_shnum != 0 ? header.e_shnum : first->sh_size;
    const uint64_t namesIndex = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first->sh_link;
    const auto namesSection = sectionHeader(namesIndex);
    // Caps the table at 1u << 20 bytes (1048576) before allocating it.
    if (!namesSection || namesSection->sh_size > kMaxNameTableSize)
        return std::nullopt;
    std::vector<char> names(namesSection->sh_size);
    if (!file.read(namesSection->sh_offset, names.data(), names.size()))
        return std::nullopt;

    // Entry 0 is ELF's reserved null section. SHT_NOBITS sections, such as .bss, have no bytes in
    // the file to read.
    for (uint64_t index = 1; index < count; ++index) {
        const auto section = sectionHeader(index);
        if (!section)
            return std::nullopt;
        if (section->sh_type != SHT_NOBITS && isNamed(names, section->sh_name, name))
            return SectionPlace{section->sh_offset, section->sh_size};
    }
    return std::nullopt;
}

std::optional<SectionPlace> findSection(const ReadOnlyFile& file, const std::string& name) {
    unsigned char ident[EI_NIDENT] = {};
    if (!file.read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    // Headers are read as raw structs without swapping, so only the native byte order works.
    const unsigned char ownByteOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != ownByteOrder)
        return std::nullopt;
    if (ident[EI_CLASS] == ELFCLASS64)
        return findSection<Elf64_Ehdr, Elf64_Shdr>(file, name);
    if (ident[EI_CLASS] == ELFCLASS32)
        return findSection<Elf32_Ehdr, Elf32_Shdr>(file, name);
    return std::nullopt;
}

}  // namespace

// A section whose bytes lie beyond the end of the file gives EIO. maxSize is checked before the
// buffer is allocated.
Result<std::string> readElfSection(const std::string& fileName, const std::string& sectionName, uint64_t maxSize) {
    const ReadOnlyFile file(fileName);
    if (!file.opened())
        return Status::fromErrno();
    const auto place = findSection(file, sectionName);
    if (!place)
        return Status(ENOEXEC);
    if (place->size > maxSize)
        return Status(EFBIG);
    std::string bytes(place->size, '\0');
    if (!file.read(place->offset, bytes.data(), bytes.size()))
        return Status(EIO);
    return bytes;
}

}  // namespace platform
