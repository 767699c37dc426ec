// One person or company of a phone book as a file names them: the name to
// show and the numbers as written there.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct TPhoneBookEntry {
    std::string Name;  // UTF-8
    std::vector<std::string> Numbers;

    bool operator==(const TPhoneBookEntry&) const = default;
};

// Receives the entries of a file one by one, so that a big file never lies
// in memory twice.
using TPhoneBookSink = std::function<void(TPhoneBookEntry&&)>;
