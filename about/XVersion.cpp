/*
 * Reads version resources through the rtl layer. VersionBuffer loads a file's whole resource into
 * a sized block, and the getters query paths in it. Each getter copies the fixed record or a
 * string value out before its buffer is released at the end of the call, so every call loads the
 * resource anew.
 */
#include "about/XVersion.h"

#include "about/XMemory.h"
#include "platform/Environment.h"
#include "rtl/VersionInfo.h"

#include <cstring>

namespace {

// File names and query paths travel as NUL-terminated strings of at most
// 255 bytes.
constexpr size_t kMaxNameLength = 254;

// The file's resource in a sized block, released with the object.
class VersionBuffer {
public:
    explicit VersionBuffer(const std::string& fileName) {
        // A name longer than 254 bytes leaves the buffer unread, so every query on it fails.
        if (fileName.size() > kMaxNameLength)
            return;
        const uint32_t size = rtl::fileVersionInfoSize(fileName);
        // A size of 0 gives no block, and read_ stays false. A size above 2^31-1 turns negative in
        // the cast, and AllocSizedBlock throws.
        AllocSizedBlock(block_, static_cast<int32_t>(size));
        read_ = block_ != nullptr && rtl::fileVersionInfo(fileName, size, block_);
    }
    ~VersionBuffer() { FreeSizedBlock(block_); }
    VersionBuffer(const VersionBuffer&) = delete;
    VersionBuffer& operator=(const VersionBuffer&) = delete;

    // The value at `path`, when the resource was read and the value is not
    // empty.
    bool query(const std::string& path, const void*& value, uint32_t& length) const {
        return read_ && path.size() <= kMaxNameLength && rtl::verQueryValue(block_, path, value, length) && length > 0;
    }

private:
    void* block_ = nullptr;
    bool read_ = false;
};

}  // namespace

std::string VersionToStr(uint32_t high, uint32_t low) {
    return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." + std::to_string(low >> 16) + "." +
           std::to_string(low & 0xFFFF);
}

bool GetFixedFileInfo(const std::string& fileName, TVSFixedFileInfo& info) {
    const VersionBuffer buffer(fileName);
    const void* value = nullptr;
    uint32_t length = 0;
    // The path "\\" asks for the fixed record. A value shorter than the 52-byte struct is refused,
    // so the copy stays inside the value.
    if (!buffer.query("\\", value, length) || length < sizeof info)
        return false;
    std::memcpy(&info, value, sizeof info);
    return true;
}

std::string GetFileVersionString(const std::string& fileName, int32_t kind) {
    TVSFixedFileInfo info{};
    if (!GetFixedFileInfo(fileName, info))
        return {};
    if (kind == kFileVersion)
        return VersionToStr(info.dwFileVersionMS, info.dwFileVersionLS);
    if (kind == kProductVersion)
        return VersionToStr(info.dwProductVersionMS, info.dwProductVersionLS);
    return {};
}

std::string GetOwnVersionString(int32_t kind) {
    return GetFileVersionString(platform::executableLink(), kind);
}

std::string GetOwnProductVersion() {
    return GetOwnVersionString(kProductVersion);
}

std::string GetStringFileInfo(const std::string& fileName, const std::string& languageKey,
                              const std::string& valueName) {
    const VersionBuffer buffer(fileName);
    const std::string key = languageKey.empty() ? kDefaultLanguageKey : languageKey;
    const void* value = nullptr;
    uint32_t length = 0;
    if (!buffer.query("\\StringFileInfo\\" + key + "\\" + valueName, value, length))
        return {};
    const auto* text = static_cast<const char*>(value);
    // strnlen stops at the first NUL or after length bytes, so a value without a terminator still
    // ends inside the buffer.
    return std::string(text, strnlen(text, length));
}

std::string GetOwnStringFileInfo(const std::string& languageKey, const std::string& valueName) {
    return GetStringFileInfo(platform::executableLink(), languageKey, valueName);
}
