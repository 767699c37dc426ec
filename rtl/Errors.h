// The errors the program reports to the user. what() is the message exactly
// as shown, in UTF-8; a path inside it is the file system's bytes.
#pragma once

#include <stdexcept>
#include <string>

// Base of every error that ends up in a message box.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A settings file that cannot be written.
class EIniFileException : public Exception {
public:
    explicit EIniFileException(const std::string& fileName);
};

// A value that a settings file cannot hold (a line break would split it):
// that key alone keeps what the file says.
class EIniValueRefused : public Exception {
public:
    EIniValueRefused(const std::string& section, const std::string& key);
};

// A file that cannot be opened for reading or writing.
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string& fileName);
};

// A file that cannot be created.
class EFCreateError : public Exception {
public:
    explicit EFCreateError(const std::string& fileName);
};

// A failed file-system call, carrying its errno.
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode);
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

// A file that cannot be written to the end (a full disk).
class EWriteError : public Exception {
public:
    explicit EWriteError(const std::string& fileName);
};

// A text that is no integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that should be there and is not.
class EFileNotFound : public Exception {
public:
    EFileNotFound();
};

// A phone book that cannot be read, or in which no number is found: the
// logger goes on without names. `errorCode` 0 means the file was read.
class EPhoneBookError : public Exception {
public:
    EPhoneBookError(const std::string& fileName, int errorCode);
};

// A command string longer than the serial port takes in one piece.
class ECommandTooLong : public Exception {
public:
    explicit ECommandTooLong(size_t maxLength);
};
