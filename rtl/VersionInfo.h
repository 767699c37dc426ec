// Version resources of executable files. A program carries its resource in
// an ELF section of its own; the block in it is a tree of nodes:
//
//   uint16 length        bytes of the node with its children
//   uint16 valueLength   bytes of the value (a text counts its NUL)
//   key                  NUL-terminated, then padding to a multiple of 4
//   value                then padding to a multiple of 4
//   children             each starting at a multiple of 4
//
// The root's key is "VS_VERSION_INFO" and its value the 52-byte fixed
// record; below it "StringFileInfo" holds one table per language key, and
// "VarFileInfo" the "Translation" entry. Offsets count from the block's
// start.
#pragma once

#include <cstdint>
#include <string>

namespace rtl {

inline constexpr char kVersionSectionName[] = ".marbelin.version";

// The size of the file's version resource; 0 when the file cannot be read,
// is no ELF file of this machine's kind, or carries no sound resource.
uint32_t fileVersionInfoSize(const std::string& fileName);

// Copies at most `size` bytes of the resource into `buffer`; false when
// there is no resource or `size` cannot hold its root node.
bool fileVersionInfo(const std::string& fileName, uint32_t size, void* buffer);

// Looks up `subBlock` in a block that fileVersionInfo filled: "\" is the
// root's value (the fixed record), "\StringFileInfo\<key>\<name>" a text.
// Keys compare without regard to ASCII case. On success `value` points
// into the block and `length` is the value's length in bytes.
bool verQueryValue(const void* block, const std::string& subBlock, const void*& value, uint32_t& length);

}  // namespace rtl
