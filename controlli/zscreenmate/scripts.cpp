// Action scripts: the tokenisers, integer conversion and StartAction.
#include <limits>

#include "controlli/zscreenmate/ZZoveziVavi.h"
#include "desktop/errors.h"

namespace zscreenmate {

// Turns an action text into the table of steps that the clock walks. StartAction chooses the text,
// from its caller, the host's falling action or a random entry of FActions, and ParseActionText
// splits it at commas into steps and at bars into fields. The table is a single static object used
// by every mate in the process, while FStep, the place in it, belongs to each mate. An entry with
// Interval 0 ends the action.
TZSharedSteps& SharedSteps() {
    static TZSharedSteps steps;
    return steps;
}

namespace {

// Walks the tokens of Text split at Sep, as GetToken and CountTokens see them.
template <typename Visit>
std::int32_t ScanTokens(std::string_view Sep, std::string_view Text, Visit visit) {
    std::int32_t i = 0;
    std::string_view rest = Text;
    while (!rest.empty()) {
        // An empty separator would be found at position 0 each time and never use up the text, so
        // the whole text becomes one token.
        const std::size_t p = Sep.empty() ? std::string_view::npos : rest.find(Sep);
        std::string_view token;
        if (p == std::string_view::npos) {
            token = rest;
            rest = {};
        } else {
            token = rest.substr(0, p);
            // A separator at the very end leaves nothing to scan: "a,,b," gives "a", "" and "b",
            // three tokens.
            rest = rest.substr(p + Sep.size());
        }
        visit(i, token);
        ++i;
    }
    return i;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

[[noreturn]] void ThrowNotAnInteger(std::string_view text) {
    throw desktop::EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

// A numeric script field: the field with "0" put in front of it.
std::int32_t FieldToInt(std::string_view field) {
    // A missing or empty field thus reads as 0, and "x1F" becomes "0x1F", 31. A sign is refused,
    // since "-5" becomes "0-5"; leftward moves come from mirroring in MoveStep.
    std::string text = "0";
    text += field;
    return StrToInt(text);
}

}  // namespace

std::string GetToken(std::string_view Sep, std::int32_t Index, std::string_view Text) {
    std::string result;
    ScanTokens(Sep, Text, [&](std::int32_t i, std::string_view token) {
        // An Index outside the tokens leaves the result empty, just like an empty token.
        if (i == Index) result = token;
    });
    return result;
}

std::int32_t CountTokens(std::string_view Sep, std::string_view Text) {
    return ScanTokens(Sep, Text, [](std::int32_t, std::string_view) {});
}

std::int32_t StrToInt(std::string_view text) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) {
        for (char c : text.substr(2)) {
            const int digit = HexDigitValue(c);
            if (digit < 0) ThrowNotAnInteger(text);
            value = value * 16 + digit;
            // Checking after each digit keeps the 64-bit value from overflowing on long input.
            if (value > kMax) ThrowNotAnInteger(text);
        }
        return std::int32_t(value);
    }
    if (text.empty()) ThrowNotAnInteger(text);
    for (char c : text) {
        if (!IsDecimalDigit(c)) ThrowNotAnInteger(text);
        value = value * 10 + (c - '0');
        if (value > kMax) ThrowNotAnInteger(text);
    }
    return std::int32_t(value);
}

void TZZoveziVavi::StartAction(const std::string& Text) {
    // If the place stayed mpAtEdge, MoveStep would see no change at the next edge and ask for no
    // action.
    if (Text.empty() && FPlace == mpAtEdge) FPlace = mpOnSurface;
    // MoveStep speeds up a fall by this count: at 4 the step is tripled (4 / 2 + 1), so a new
    // action begins at single speed.
    FRepeatCount = 0;

    // The falling action is asked for at every start, also when it will not
    // be used.
    std::string Answer;
    if (OnNeedAction) OnNeedAction(atFall, Answer);

    if (!Text.empty()) {
        FActionText = Text;
    } else if (FPlace == mpFalling && !Answer.empty()) {
        FActionText = Answer;
    } else {
        FDesktop.random.Randomize();
        const std::int32_t index = FDesktop.random.Random(FActions.Count());
        FActionText = FActions.Strings(index);
    }
    ParseActionText();
}

// Fills the shared step table from FActionText. A failing field leaves the entries
// before it written and FStep unchanged.
void TZZoveziVavi::ParseActionText() {
    const std::int32_t n = CountTokens(",", FActionText);
    // Checked before any entry is written; the terminator also needs entry n.
    if (n > kMaxSteps)
        throw desktop::Exception("The action has " + std::to_string(n) + " steps; at most " +
                                 std::to_string(kMaxSteps) + " are allowed");
    for (std::int32_t a = 0; a < n; ++a) {
        const std::string step = GetToken(",", a, FActionText);
        auto field = [&](std::int32_t k) { return GetToken("|", k, step); };
        TZActionFrame& entry = SharedSteps().ActionFrames[std::size_t(a)];

        entry.Frame = FieldToInt(field(0));
        // Multiplied in 64 bits: a delay of 30000000 at factor 100 is 3000000000, past the 32-bit
        // limit. A delay of 0 ends the action at this step.
        const std::int64_t interval = std::int64_t(FieldToInt(field(1))) * FSpeedFactor;
        if (interval > std::numeric_limits<std::int32_t>::max())
            throw desktop::Exception("Step " + std::to_string(a + 1) + ": the delay " + field(1) +
                                     " times the speed factor " + std::to_string(FSpeedFactor) +
                                     " is too long for the timer");
        entry.Interval = std::int32_t(interval);
        entry.DX = FieldToInt(field(2));
        entry.DY = FieldToInt(field(3));
        const std::int32_t loopTo = FieldToInt(field(4));
        // Steps count from 1 here, and 0 means no loop. TimerTick jumps to LoopTo - 1, so the
        // limit n keeps the jump inside this action.
        if (loopTo > n)
            throw desktop::Exception("Step " + std::to_string(a + 1) + " loops back to step " +
                                     std::to_string(loopTo) + ", past the last step " + std::to_string(n) +
                                     " of the action");
        entry.LoopTo = loopTo;
        entry.Sound = field(5);
        entry.Flip = FieldToInt(field(6));
    }
    // Cuts off steps left from a longer action. With n at 0 the action is empty and TimerTick
    // starts another.
    SharedSteps().ActionFrames[std::size_t(n)].Interval = 0;
    FStep = 0;
}

}  // namespace zscreenmate
