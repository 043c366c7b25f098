/*
 * Implements Decimal as a count of hundred-millionths in an int64_t, doing the intermediate
 * arithmetic in 128-bit integers. read is the one parser behind both parse and problem. text and
 * times both round through divideRounded, half to even, by dividing by a power of ten and
 * multiplying back.
 */
#include "Decimal.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace ticker {

namespace {

using Wide = __int128;

constexpr int64_t kUnitsPerOne = 100'000'000;

Wide powerOfTen(int exponent) {
    Wide result = 1;
    while (exponent-- > 0)
        result *= 10;
    return result;
}

// value / divisor, both above or at zero, rounded half to even.
Wide divideRounded(Wide value, Wide divisor) {
    // For example, 25/10 gives 2 and 35/10 gives 4 (ties go to even), while 26/10 gives 3.
    const Wide quotient = value / divisor;
    const Wide twiceRest = 2 * (value % divisor);
    if (twiceRest > divisor || (twiceRest == divisor && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr std::string_view kNotADecimal = "is not a decimal";
constexpr std::string_view kTooManyDecimals = "has more than 24 decimals";
constexpr std::string_view kTooLarge = "is above 92 billion";

} // namespace

std::optional<Decimal> Decimal::parse(std::string_view text, char point) {
    int64_t units = 0;
    if (!read(text, point, units).empty())
        return std::nullopt;
    return Decimal(units);
}

std::string_view Decimal::problem(std::string_view text, char point) {
    int64_t units = 0;
    return read(text, point, units);
}

std::string_view Decimal::read(std::string_view text, char point, int64_t& out) {
    const size_t pointAt = text.find(point);
    const std::string_view whole = text.substr(0, pointAt);
    const std::string_view fraction =
        pointAt == std::string_view::npos ? std::string_view{} : text.substr(pointAt + 1);
    // Text such as "", ".5" or "5." is refused here. A second point lands in `fraction` and fails
    // the digit check.
    if (whole.empty() || (pointAt != std::string_view::npos && fraction.empty()))
        return kNotADecimal;
    for (const std::string_view digits : {whole, fraction}) {
        if (!std::all_of(digits.begin(), digits.end(), isDigit))
            return kNotADecimal;
    }

    // Every digit is read into a wide integer; the length caps keep it far from overflow.
    constexpr size_t kMaxWholeDigits = 12;
    constexpr size_t kMaxFractionDigits = 24;
    if (fraction.size() > kMaxFractionDigits)
        return kTooManyDecimals;
    // Leading zeros say nothing of the size.
    const std::string_view significant =
        whole.substr(std::min(whole.find_first_not_of('0'), whole.size() - 1));
    // The min keeps one digit of an all-zero whole, so "000" becomes "0"; only then is the
    // 12-digit cap applied.
    if (significant.size() > kMaxWholeDigits)
        return kTooLarge;
    // At most 12 + 24 = 36 digits are read, under 10^36 and well below what the 128-bit type
    // holds.
    Wide digits = 0;
    for (const char c : significant)
        digits = digits * 10 + (c - '0');
    for (const char c : fraction)
        digits = digits * 10 + (c - '0');
    const int fractionDigits = static_cast<int>(fraction.size());
    // "0.123456785" has nine decimals: 123456785 divided by 10 ties at 12345678.5 and rounds to
    // the even 12345678. "61000.1" has one decimal, and 610001 times 10^7 gives 6100010000000
    // units.
    const Wide units = fractionDigits <= kDecimals
                           ? digits * powerOfTen(kDecimals - fractionDigits)
                           : divideRounded(digits, powerOfTen(fractionDigits - kDecimals));
    // The int64_t limit is about 92.2 billion whole units, which is below what the 12 whole digits
    // let through.
    if (units > std::numeric_limits<int64_t>::max())
        return kTooLarge;
    out = static_cast<int64_t>(units);
    return {};
}

std::string Decimal::text(int decimals) const {
    if (decimals < 0)
        decimals = 0;
    if (decimals > kDecimals)
        decimals = kDecimals;
    const Wide scale = powerOfTen(kDecimals - decimals);
    // For 6100010000000 units and two decimals, the scale is 10^6, giving "61000" and, from
    // 110000000, the fraction "10". Adding kUnitsPerOne keeps the fraction's leading zeros.
    const auto rounded = static_cast<int64_t>(divideRounded(m_units, scale) * scale);
    std::string out = std::to_string(rounded / kUnitsPerOne);
    if (decimals > 0) {
        const std::string fraction = std::to_string(rounded % kUnitsPerOne + kUnitsPerOne);
        out += '.';
        out += std::string_view(fraction).substr(1, static_cast<size_t>(decimals));
    }
    return out;
}

std::optional<Decimal> Decimal::times(Decimal factor, int64_t divisor, int decimals) const {
    constexpr int64_t kMaxDivisor = 1'000'000'000'000;
    if (divisor <= 0 || divisor > kMaxDivisor || decimals < 0 || decimals > kDecimals)
        return std::nullopt;
    // Both amounts are below 2^63, so their product fits in 127 bits; it has sixteen
    // decimals, and one division takes it to `decimals` of them.
    const Wide product = static_cast<Wide>(m_units) * factor.m_units;
    const Wide scale = powerOfTen(kDecimals - decimals);
    // For example, 61000 times 91.2345 with divisor 1 and two decimals: the product
    // 5.5653045*10^22 divided by 10^14 gives 556530450, that is 5565304.50.
    const Wide rounded = divideRounded(product, static_cast<Wide>(divisor) * kUnitsPerOne * scale);
    if (rounded > std::numeric_limits<int64_t>::max() / scale)
        return std::nullopt;
    return Decimal(static_cast<int64_t>(rounded * scale));
}

} // namespace ticker
