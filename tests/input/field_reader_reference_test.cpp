// The reader against a plain byte-at-a-time reading of the same rules, over
// many files of random bytes drawn mostly from the characters that matter.
#include "input_support.h"

#include <random>
#include <string>
#include <variant>
#include <vector>

namespace tolvane::input::testing {
namespace {

using failure::FailureKind;
using namespace std::string_literals;

// The field rules, one byte at a time over the whole data.
class ReferenceReader {
  public:
    explicit ReferenceReader(const std::string& bytes)
        : data_(bytes.substr(0, bytes.find('\x1A'))) {}

    // A value, or the failure the read meets.
    std::variant<std::string, FailureKind> readField() {
        int c;
        do
            c = next();
        while (c == ' ');
        if (c < 0) return FailureKind::inputPastEnd;
        std::string text;
        if (c == '"') {
            for (c = next(); c >= 0 && c != '"'; c = next())
                if (c != '\0') text += static_cast<char>(c);
            if (c < 0) return text;
            do
                c = next();
            while (c == ' ');
            if (c == '\r') {
                if (next() != '\n') back();
            } else if (c != ',') {
                back();
            }
            return text;
        }
        back();
        for (;;) {
            c = next();
            if (c < 0 || c == ',') break;
            if (c == '\r') {
                if (next() != '\n') back();
                break;
            }
            if (c == '\n') {
                if (next() != '\r') back();
            } else if (c != '\0') {
                text += static_cast<char>(c);
            }
        }
        std::size_t front = 0;
        while (front < text.size() && (text[front] == ' ' || text[front] == '\t'))
            ++front;
        text.erase(0, front);
        if (!text.empty() && text[0] == '"') return text.substr(1, text.find('"', 1) - 1);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }

  private:
    // Stepping back after the end stays at the end.
    int next() {
        if (position_ >= data_.size()) {
            position_ = data_.size() + 1;
            return -1;
        }
        return static_cast<unsigned char>(data_[position_++]);
    }
    void back() { --position_; }

    std::string data_;
    std::size_t position_ = 0;
};

// Random bytes, drawn mostly from the characters that matter: fields of a
// few bytes, every odd case close together.
std::string randomBytes(std::mt19937& random) {
    static const std::string common = "  \t\r\n\",,aab\0\x80\xFF\x1F\x2D\xAC"
                                      "cdefgh"s;
    std::uniform_int_distribution<std::size_t> length(0, 1600);
    std::uniform_int_distribution<std::size_t> pick(0, common.size() - 1);
    std::uniform_int_distribution<int> rare(0, 3000);
    std::string bytes(length(random), ' ');
    for (char& b : bytes)
        b = rare(random) == 0 ? '\x1A' : common[pick(random)];
    return bytes;
}

// Lines as real files hold them: values up to a few hundred bytes (so that
// many cross a block's end), some quoted, some with blanks around them,
// CR LF line ends with now and then a lone one.
std::string randomLines(std::mt19937& random) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::size_t> size(0, 300);
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::string bytes;
    const std::size_t length = size(random) * 8;
    while (bytes.size() < length) {
        if (percent(random) < 20) bytes += "  ";
        const bool quoted = percent(random) < 25;
        if (quoted) bytes += '"';
        const std::size_t n = percent(random) < 70 ? size(random) % 20 : size(random);
        for (std::size_t i = 0; i < n; ++i)
            bytes += percent(random) < 10 ? ' ' : static_cast<char>(letter(random));
        if (quoted) bytes += '"';
        if (percent(random) < 20) bytes += "  ";
        const int end = percent(random);
        bytes += end < 60 ? "," : end < 95 ? "\r\n" : end < 98 ? "\r" : "\n";
    }
    return bytes;
}

using Generator = std::string (*)(std::mt19937&);

class AgreesWithAByteAtATimeReading : public InputTest,
                                      public ::testing::WithParamInterface<Generator> {};

// Each field is read as a text or seen in place, by turns at random.
TEST_P(AgreesWithAByteAtATimeReading, InEveryField) {
    std::mt19937 random(20261222);
    std::bernoulli_distribution inPlace(0.5);
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = GetParam()(random);
        SCOPED_TRACE(::testing::Message() << "round " << round);
        reader.close();
        openWith(bytes);
        ReferenceReader reference(bytes);
        for (;;) {
            const auto expected = reference.readField();
            std::string value;
            const auto failed = failureOf([&] {
                value = inPlace(random) ? std::string(reader.nextField()) : reader.readField();
            });
            if (std::holds_alternative<FailureKind>(expected)) {
                ASSERT_EQ(failed, std::get<FailureKind>(expected));
                break;
            }
            ASSERT_EQ(failed, std::nullopt);
            ASSERT_EQ(value, std::get<std::string>(expected));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AgreesWithAByteAtATimeReading,
                         ::testing::Values(&randomBytes, &randomLines),
                         [](const ::testing::TestParamInfo<Generator>& info) {
                             return std::string(info.index == 0 ? "RandomBytes" : "RandomLines");
                         });

} // namespace
} // namespace tolvane::input::testing
