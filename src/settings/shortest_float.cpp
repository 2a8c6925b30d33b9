/*
 * Splits a float into its shortest round-trip digits and a decimal exponent, then lays them out as
 * plain or scientific text. The two overloads share this path and differ only in where plain
 * notation ends.
 */
#include "settings/shortest_float.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace wim_dax::settings {
namespace {

// Lays out `digits` x 10^k: plain notation while the decimal point is within `max_digits` of
// the first digit or a few zeros after it, scientific notation beyond.
std::string lay_out(bool negative, std::string_view digits, int k, int max_digits,
                    int min_leading_zeros_exponent) {
    const int length = static_cast<int>(digits.size());
    // Places the decimal point counted from the first digit. 0.85 has digits "85" and k = -2, so
    // kk = 0 and the third branch gives "0.85"; 1e20 has kk = 21, above either limit, and gives
    // "1e20".
    const int kk = length + k;
    std::string out = negative ? "-" : "";
    if (k >= 0 && kk <= max_digits) {
        out.append(digits);
        out.append(static_cast<std::size_t>(kk - length), '0');
        out += ".0";
    } else if (kk > 0 && kk <= max_digits) {
        out.append(digits.substr(0, static_cast<std::size_t>(kk)));
        out += '.';
        out.append(digits.substr(static_cast<std::size_t>(kk)));
    } else if (kk > min_leading_zeros_exponent && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out.append(digits);
    } else {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out.append(digits.substr(1));
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

template <typename F>
std::string format(F value, int max_digits, int min_leading_zeros_exponent) {
    if (value == 0) {
        return std::signbit(value) ? "-0.0" : "0.0";
    }
    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same value. The
    // parsing below relies on an exponent being present, so `value` must be finite.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const bool negative = text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    std::string digits(text.substr(0, e));
    if (digits.size() > 1) {
        digits.erase(1, 1);  // the decimal point
    }
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    // Moves the point behind the last digit: "8.5e-01" has two digits and exponent -1, so k = -2.
    const int k = exponent - static_cast<int>(digits.size()) + 1;
    return lay_out(negative, digits, k, max_digits, min_leading_zeros_exponent);
}

}  // namespace

std::string format_shortest(double value) {
    return format(value, 16, -5);
}

// The limits differ from double's: 1e-6 has kk = -5, which gives "0.000001" here but "1e-6" for a
// double.
std::string format_shortest(float value) {
    return format(value, 13, -6);
}

}  // namespace wim_dax::settings
