/*
 * Finds the section named kVersionSectionName in an ELF file of the machine's own byte order and
 * reads it as a tree of nodes. fileVersionInfoSize and fileVersionInfo each find the section
 * afresh, so the size can be asked first and a buffer of that size filled next. verQueryValue then
 * walks the filled block by a backslash-separated path and matches keys without regard to case. A
 * node holds a 16-bit total length and a 16-bit value length, then a NUL-terminated key, the value
 * and its children, each starting on a four-byte boundary. Every read is bounded by the file size,
 * the section size or the end of the enclosing node.
 */
#include "platform/VersionInfo.h"

#include "platform/AsciiText.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// A resource's lengths are 16-bit; anything far larger is no resource.
constexpr uint64_t kMaxSectionSize = 1u << 20;
// The cap keeps a corrupt sh_size from allocating a huge vector for the names.
constexpr uint64_t kMaxNameTableSize = 1u << 20;

// Owns one read-only descriptor. size_ stays 0 unless the path is a regular file, so every read
// from a missing file or a directory fails.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& fileName) : fd_(open(fileName.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat status {};
        if (fd_ >= 0 && fstat(fd_, &status) == 0 && S_ISREG(status.st_mode))
            size_ = static_cast<uint64_t>(status.st_size);
    }
    ~ReadOnlyFile() {
        if (fd_ >= 0)
            close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool read(uint64_t offset, void* out, uint64_t count) const {
        // Written as count > size_ - offset, so offset + count never overflows. Example: with size
        // 100, offset 90 and count 20, 20 > 10 refuses the read.
        if (offset > size_ || count > size_ - offset)
            return false;
        auto* bytes = static_cast<char*>(out);
        // pread may return fewer bytes than asked, so the loop continues until all are read. A
        // return of 0 or an error ends it with false.
        while (count > 0) {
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

bool namesVersionSection(const std::vector<char>& names, uint64_t nameOffset) {
    // The comparison includes the name's terminating NUL, so a longer name with the same prefix
    // does not match. This relies on kVersionSectionName being an array, since sizeof counts its
    // NUL.
    const std::string_view wanted(kVersionSectionName, sizeof kVersionSectionName);  // with its NUL
    return nameOffset < names.size() && names.size() - nameOffset >= wanted.size() &&
           std::string_view(names.data() + nameOffset, wanted.size()) == wanted;
}

template <typename Header, typename SectionHeader>
std::optional<SectionPlace> findVersionSection(const ReadOnlyFile& file) {
    Header header{};
    // A header whose section entries have another size than the struct is refused, because every
    // entry is read raw into it.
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
    // ELF's extended numbering: with e_shnum 0 the count is in section 0's sh_size, and with
    // e_shstrndx SHN_XINDEX the name table's index is in its sh_link.
    const uint64_t count = header.e_shnum != 0 ? header.e_shnum : first->sh_size;
    const uint64_t namesIndex = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first->sh_link;
    const auto namesSection = sectionHeader(namesIndex);
    if (!namesSection || namesSection->sh_size > kMaxNameTableSize)
        return std::nullopt;
    std::vector<char> names(namesSection->sh_size);
    if (!file.read(namesSection->sh_offset, names.data(), names.size()))
        return std::nullopt;

    // Index 0 is the null section and is never the one wanted.
    for (uint64_t index = 1; index < count; ++index) {
        const auto section = sectionHeader(index);
        if (!section)
            return std::nullopt;
        // A SHT_NOBITS section has no bytes in the file, so its offset cannot be read from.
        if (section->sh_type != SHT_NOBITS && namesVersionSection(names, section->sh_name))
            return SectionPlace{section->sh_offset, section->sh_size};
    }
    return std::nullopt;
}

std::optional<SectionPlace> findVersionSection(const ReadOnlyFile& file) {
    unsigned char ident[EI_NIDENT] = {};
    if (!file.read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    // Headers are read raw into native structs. A file of the other byte order is therefore
    // refused and not byte-swapped.
    const unsigned char ownByteOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != ownByteOrder)
        return std::nullopt;
    if (ident[EI_CLASS] == ELFCLASS64)
        return findVersionSection<Elf64_Ehdr, Elf64_Shdr>(file);
    if (ident[EI_CLASS] == ELFCLASS32)
        return findVersionSection<Elf32_Ehdr, Elf32_Shdr>(file);
    return std::nullopt;
}

uint16_t readWord(const unsigned char* bytes) {
    uint16_t word;
    // memcpy allows an unaligned address and reads in native byte order.
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The section, when it holds a root node that fits into it.
std::optional<SectionPlace> findSoundVersionSection(const ReadOnlyFile& file) {
    const auto place = findVersionSection(file);
    unsigned char root[4];
    // The root's first word is its total length. A section smaller than the four header bytes,
    // over kMaxSectionSize, or shorter than that length is refused.
    if (!place || place->size < sizeof root || place->size > kMaxSectionSize ||
        !file.read(place->offset, root, sizeof root) || readWord(root) > place->size)
        return std::nullopt;
    return place;
}

// ---- the node tree ----

constexpr size_t alignUp(size_t offset) { return (offset + 3) & ~size_t{3}; }

// Offsets are counted from the block's start. end is one past the node's last byte, key points
// into the block, and childrenOffset is the aligned offset after the value.
struct Node {
    size_t end;
    std::string_view key;
    size_t valueOffset;
    uint16_t valueLength;
    size_t childrenOffset;
};

// Example: a node at offset 0 with length 64, value length 0 and key "A" has its NUL at 5.
// valueOffset is alignUp(6) = 8, children start at 8, and end is 64.
std::optional<Node> readNode(const unsigned char* block, size_t offset, size_t limit) {
    if (offset + 4 > limit)
        return std::nullopt;
    const uint16_t length = readWord(block + offset);
    const uint16_t valueLength = readWord(block + offset + 2);
    const size_t end = offset + length;
    // A length below 4 is refused. A node of length 0 would otherwise end where it began, and
    // findChild would never move past it.
    if (length < 4 || end > limit)
        return std::nullopt;
    const auto* keyStart = reinterpret_cast<const char*>(block + offset + 4);
    // The NUL is searched for only within the node, so a key that runs past end is refused.
    const auto* keyEnd = static_cast<const char*>(std::memchr(keyStart, '\0', end - offset - 4));
    if (keyEnd == nullptr)
        return std::nullopt;
    const size_t valueOffset = alignUp(static_cast<size_t>(reinterpret_cast<const unsigned char*>(keyEnd) - block) + 1);
    if (valueOffset + valueLength > end)
        return std::nullopt;
    return Node{end, std::string_view(keyStart, static_cast<size_t>(keyEnd - keyStart)), valueOffset, valueLength,
                alignUp(valueOffset + valueLength)};
}

// Scans the parent's children from childrenOffset to its end, bounding each child by the parent's
// end. The first child whose key matches case-insensitively wins, and a malformed child ends the
// search with none.
std::optional<Node> findChild(const unsigned char* block, const Node& parent, std::string_view key) {
    for (size_t offset = parent.childrenOffset; offset < parent.end;) {
        const auto child = readNode(block, offset, parent.end);
        if (!child)
            return std::nullopt;
        if (sameTextIgnoringCase(child->key, key))
            return child;
        offset = alignUp(child->end);
    }
    return std::nullopt;
}

// `\Info\Name` gives "Info" and "Name". Empty parts from leading, doubled or trailing backslashes
// are dropped, so `\` or an empty path gives none and verQueryValue returns the root's value.
std::vector<std::string_view> pathParts(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const size_t separator = path.find('\\');
        const std::string_view part = path.substr(0, separator);
        if (!part.empty())
            parts.push_back(part);
        if (separator == std::string_view::npos)
            break;
        path.remove_prefix(separator + 1);
    }
    return parts;
}

}  // namespace

uint32_t fileVersionInfoSize(const std::string& fileName) {
    const ReadOnlyFile file(fileName);
    const auto place = findSoundVersionSection(file);
    // 0 when the file has no such section or its root does not fit into it.
    return place ? static_cast<uint32_t>(place->size) : 0;
}

bool fileVersionInfo(const std::string& fileName, uint32_t size, void* buffer) {
    const ReadOnlyFile file(fileName);
    const auto place = findSoundVersionSection(file);
    if (!place || buffer == nullptr)
        return false;
    // At most the section is copied. Example: with a root length of 200 and size 100, 100 bytes
    // are copied and the check below fails, since 200 > 100.
    const uint64_t count = std::min<uint64_t>(size, place->size);
    if (count < 4 || !file.read(place->offset, buffer, count))
        return false;
    return readWord(static_cast<const unsigned char*>(buffer)) <= count;
}

bool verQueryValue(const void* block, const std::string& subBlock, const void*& value, uint32_t& length) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    if (bytes == nullptr)
        return false;
    // The root's own length word bounds everything read from the block. block must hold at least
    // that many bytes, as fileVersionInfo's check ensures for the block it fills.
    auto node = readNode(bytes, 0, readWord(bytes));
    for (const std::string_view part : pathParts(subBlock)) {
        if (!node)
            return false;
        node = findChild(bytes, *node, part);
    }
    if (!node)
        return false;
    // value points into block and stays valid only while block does.
    value = bytes + node->valueOffset;
    length = node->valueLength;
    return true;
}

}  // namespace platform
