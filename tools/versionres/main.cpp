// Turns a version data file into a C++ source that puts the version
// resource block into the ELF section the program reads it from. Linked
// into an executable or a library, the block becomes that file's resource.
//
//   versionres INPUT OUTPUT
//
// INPUT has three kinds of sections: [FixedFileInfo] with FileVersion and
// ProductVersion ("a.b.c.d"), FileFlagsMask, FileFlags, FileOS, FileType and
// FileSubtype (numbers, "0x" for hex); [VarFileInfo] with
// "Translation=<language> <code page>"; and any number of
// [StringFileInfo <key>] tables of Name=Value lines, the values as bytes.
// Lines starting with "#" are comments.
#include "rtl/VersionInfo.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Node {
    std::string key;
    std::string value;
    std::vector<Node> children;
};

struct VersionData {
    std::map<std::string, std::string> fixed;
    std::string translation;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> tables;
};

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

uint32_t parseNumber(const std::string& text, uint32_t maximum) {
    size_t used = 0;
    const unsigned long value = std::stoul(text, &used, 0);
    if (used != text.size() || value > maximum)
        fail("bad number: " + text);
    return static_cast<uint32_t>(value);
}

void appendWord(std::string& bytes, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((word >> shift) & 0xFF));
}

void appendHalfWord(std::string& bytes, uint32_t half) {
    bytes.push_back(static_cast<char>(half & 0xFF));
    bytes.push_back(static_cast<char>((half >> 8) & 0xFF));
}

// The two words of "a.b.c.d".
std::pair<uint32_t, uint32_t> parseVersion(const std::string& text) {
    std::istringstream in(text);
    uint32_t numbers[4];
    std::string part;
    for (uint32_t& number : numbers) {
        if (!std::getline(in, part, '.'))
            fail("bad version: " + text);
        number = parseNumber(part, 0xFFFF);
    }
    if (std::getline(in, part, '.'))
        fail("bad version: " + text);
    return {numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3]};
}

std::string fixedRecord(const std::map<std::string, std::string>& fixed) {
    const auto field = [&](const std::string& name) {
        const auto found = fixed.find(name);
        if (found == fixed.end())
            fail("[FixedFileInfo] lacks " + name);
        return found->second;
    };
    const auto [fileHigh, fileLow] = parseVersion(field("FileVersion"));
    const auto [productHigh, productLow] = parseVersion(field("ProductVersion"));
    std::string record;
    for (uint32_t word : {0xFEEF04BDu, 0x00010000u, fileHigh, fileLow, productHigh, productLow,
                          parseNumber(field("FileFlagsMask"), UINT32_MAX), parseNumber(field("FileFlags"), UINT32_MAX),
                          parseNumber(field("FileOS"), UINT32_MAX), parseNumber(field("FileType"), UINT32_MAX),
                          parseNumber(field("FileSubtype"), UINT32_MAX), 0u, 0u})
        appendWord(record, word);
    return record;
}

std::string translationEntry(const std::string& text) {
    std::istringstream in(text);
    std::string language, codePage;
    if (!(in >> language >> codePage))
        fail("bad Translation: " + text);
    std::string entry;
    appendHalfWord(entry, parseNumber(language, 0xFFFF));
    appendHalfWord(entry, parseNumber(codePage, 0xFFFF));
    return entry;
}

VersionData readData(std::istream& in) {
    VersionData data;
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            if (section.starts_with("StringFileInfo "))
                data.tables.push_back({section.substr(15), {}});
            else if (section != "FixedFileInfo" && section != "VarFileInfo")
                fail("unknown section: " + line);
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos || section.empty())
            fail("not a value line: " + line);
        const std::string name = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (section == "FixedFileInfo")
            data.fixed[name] = value;
        else if (section == "VarFileInfo" && name == "Translation")
            data.translation = value;
        else if (section == "VarFileInfo")
            fail("unknown value: " + line);
        else
            data.tables.back().second.push_back({name, value});
    }
    return data;
}

Node resourceTree(const VersionData& data) {
    Node root{"VS_VERSION_INFO", fixedRecord(data.fixed), {}};
    Node strings{"StringFileInfo", "", {}};
    for (const auto& [key, values] : data.tables) {
        Node table{key, "", {}};
        for (const auto& [name, value] : values)
            table.children.push_back({name, value + '\0', {}});
        strings.children.push_back(table);
    }
    root.children.push_back(strings);
    if (!data.translation.empty())
        root.children.push_back({"VarFileInfo", "", {{"Translation", translationEntry(data.translation), {}}}});
    return root;
}

void padToWord(std::string& bytes) {
    while (bytes.size() % 4 != 0)
        bytes.push_back('\0');
}

// The node's bytes; it starts on a 4-byte boundary of the block.
std::string serialize(const Node& node) {
    std::string bytes(4, '\0');
    bytes += node.key;
    bytes.push_back('\0');
    padToWord(bytes);
    bytes += node.value;
    for (const Node& child : node.children) {
        padToWord(bytes);
        bytes += serialize(child);
    }
    if (bytes.size() > 0xFFFF || node.value.size() > 0xFFFF)
        fail("resource too large at " + node.key);
    std::string header;
    appendHalfWord(header, static_cast<uint32_t>(bytes.size()));
    appendHalfWord(header, static_cast<uint32_t>(node.value.size()));
    bytes.replace(0, 4, header);
    return bytes;
}

std::string cppSource(const std::string& block, const std::string& input) {
    std::ostringstream out;
    out << "// Generated by versionres from " << input << "; do not edit.\n"
        << "[[gnu::section(\"" << rtl::kVersionSectionName << "\"), gnu::used]] alignas(4)\n"
        << "static const unsigned char kVersionResource[" << block.size() << "] = {";
    for (size_t index = 0; index < block.size(); ++index)
        out << (index % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(static_cast<unsigned char>(block[index]))
            << ",";
    out << "\n};\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: versionres INPUT OUTPUT\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in)
            fail(std::string("cannot read ") + argv[1]);
        const std::string source = cppSource(serialize(resourceTree(readData(in))), argv[1]);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        if (!(out << source))
            fail(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& error) {
        std::cerr << "versionres: " << argv[1] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
