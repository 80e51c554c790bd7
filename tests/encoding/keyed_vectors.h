// keyed_vectors.h -- reads the committed golden keyed codes of tests/encoding/data/keyed_vectors.txt
#ifndef KELVANE_TESTS_KEYED_VECTORS_H
#define KELVANE_TESTS_KEYED_VECTORS_H

#include <stdint.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kelvane {
namespace testing {

struct TextVector {
    uint32_t length, firstKey, secondKey;
    std::string text;
    std::string code;
};

struct WideVector {
    uint32_t length, firstKey, secondKey;
    std::u16string text;
    std::string code;
};

struct TimeVector {
    uint32_t firstKey, secondKey;
    std::string block;  // 16 bytes
    std::string code;
};

inline std::string FromHex(const std::string &hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Fills the lists; false when the file cannot be read or a line is malformed.
inline bool ReadKeyedVectors(std::vector<TextVector> *texts, std::vector<TimeVector> *times,
                             std::vector<WideVector> *wides) {
    std::ifstream file(KELVANE_TEST_SOURCE_DIR "/tests/encoding/data/keyed_vectors.txt", std::ios::binary);
    if (!file) return false;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string kind, hex;
        fields >> kind;
        if (kind == "E") {
            TextVector v;
            if (!(fields >> v.length >> v.firstKey >> v.secondKey >> hex >> v.code)) return false;
            v.text = FromHex(hex);
            texts->push_back(v);
        } else if (kind == "T") {
            TimeVector v;
            if (!(fields >> v.firstKey >> v.secondKey >> hex >> v.code) || hex.size() != 32) return false;
            v.block = FromHex(hex);
            times->push_back(v);
        } else if (kind == "W") {
            WideVector v;
            if (!(fields >> v.length >> v.firstKey >> v.secondKey >> hex >> v.code) || hex.size() % 4 != 0) return false;
            for (size_t i = 0; i < hex.size(); i += 4)
                v.text += static_cast<char16_t>(std::stoi(hex.substr(i, 4), nullptr, 16));
            wides->push_back(v);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace testing
}  // namespace kelvane

#endif  // KELVANE_TESTS_KEYED_VECTORS_H
