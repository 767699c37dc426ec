/*
 * Reads a program's version resource from an ELF section and answers path lookups in the node tree
 * it holds. readSoundVersionSection fetches the section and keeps it only when the root's length
 * word fits. The size and copy functions each call it, so each reads the file anew. verQueryValue
 * parses nodes in place, walking down one path part at a time through findChild, and returns a
 * pointer into the caller's block.
 */
#include "rtl/VersionInfo.h"

#include "platform/ElfSection.h"
#include "rtl/AsciiText.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace rtl {
namespace {

// A resource's lengths are 16-bit; anything far larger is no resource.
constexpr uint64_t kMaxSectionSize = 1u << 20;

// Copies rather than casts, so a word at an odd offset is read without an unaligned access; the
// word comes out in this machine's byte order.
uint16_t readWord(const unsigned char* bytes) {
    uint16_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The section, when it holds a root node that fits into it.
std::optional<std::string> readSoundVersionSection(const std::string& fileName) {
    platform::Result<std::string> section = platform::readElfSection(fileName, kVersionSectionName, kMaxSectionSize);
    if (!section.ok())
        return std::nullopt;
    const std::string& bytes = section.value();
    // The first word is the root's length. A 300-byte section whose root claims 400 is refused;
    // one whose root claims 200 is kept whole.
    if (bytes.size() < 4 || readWord(reinterpret_cast<const unsigned char*>(bytes.data())) > bytes.size())
        return std::nullopt;
    return std::move(section.value());
}
// ---- the node tree ----

constexpr size_t alignUp(size_t offset) {
    return (offset + 3) & ~size_t{3};
}

// One parsed node: end is the offset just past it and its children, key views into the block, and
// both offsets are already padded.
struct Node {
    size_t end;
    std::string_view key;
    size_t valueOffset;
    uint16_t valueLength;
    size_t childrenOffset;
};

std::optional<Node> readNode(const unsigned char* block, size_t offset, size_t limit) {
    if (offset + 4 > limit)
        return std::nullopt;
    const uint16_t length = readWord(block + offset);
    const uint16_t valueLength = readWord(block + offset + 2);
    const size_t end = offset + length;
    if (length < 4 || end > limit)
        return std::nullopt;
    const auto* keyStart = reinterpret_cast<const char*>(block + offset + 4);
    // The key's NUL must lie inside the node; a key that runs to the node's end makes the node
    // unreadable.
    const auto* keyEnd = static_cast<const char*>(std::memchr(keyStart, '\0', end - offset - 4));
    if (keyEnd == nullptr)
        return std::nullopt;
    // For the root at offset 0 with its 15-character key, the NUL is at 19, so the value starts at
    // 20 and its 52 bytes put the children at 72.
    const size_t valueOffset = alignUp(static_cast<size_t>(reinterpret_cast<const unsigned char*>(keyEnd) - block) + 1);
    if (valueOffset + valueLength > end)
        return std::nullopt;
    return Node{end, std::string_view(keyStart, static_cast<size_t>(keyEnd - keyStart)), valueOffset, valueLength,
                alignUp(valueOffset + valueLength)};
}

std::optional<Node> findChild(const unsigned char* block, const Node& parent, std::string_view key) {
    // Siblings follow at padded ends. A malformed child ends the search with nothing; it is not
    // skipped.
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

std::vector<std::string_view> pathParts(std::string_view path) {
    std::vector<std::string_view> parts;
    // Empty parts are dropped, so "\" yields no parts and the lookup stays at the root.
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
    const auto section = readSoundVersionSection(fileName);
    return section ? static_cast<uint32_t>(section->size()) : 0;
}

bool fileVersionInfo(const std::string& fileName, uint32_t size, void* buffer) {
    const auto section = readSoundVersionSection(fileName);
    if (!section || buffer == nullptr)
        return false;
    // A size of 100 for a 300-byte section copies 100 bytes, then returns false because the root's
    // length of 300 exceeds the copy.
    const size_t count = std::min<size_t>(size, section->size());
    if (count < 4)
        return false;
    std::memcpy(buffer, section->data(), count);
    return readWord(static_cast<const unsigned char*>(buffer)) <= count;
}

bool verQueryValue(const void* block, const std::string& subBlock, const void*& value, uint32_t& length) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    if (bytes == nullptr)
        return false;
    // The root's own length word is the limit, so no node below it can reach past that length.
    auto node = readNode(bytes, 0, readWord(bytes));
    for (const std::string_view part : pathParts(subBlock)) {
        if (!node)
            return false;
        node = findChild(bytes, *node, part);
    }
    if (!node)
        return false;
    value = bytes + node->valueOffset;
    length = node->valueLength;
    return true;
}

}  // namespace rtl
