// The native window's key rules: SerNum's refusals and the held-key filter.
#include "win32/key_filters.h"

#include <gtest/gtest.h>

namespace kalvane {

namespace {

constexpr LPARAM kFirstPress = 0x001C0001;                   // repeat count 1, Enter's scan code
constexpr LPARAM kRepeat = kFirstPress | (LPARAM{1} << 30);  // the key was down already

TEST(CounterRefusesCharacter, RefusesControlCharactersButNotTheEditingKeys) {
    for (const wchar_t refused : {L'\0', L'\t', L'\n', L'\r', L'\x1B', L'\x1F', L'\x7F'})
        EXPECT_TRUE(CounterRefusesCharacter(refused)) << int(refused);
    for (const wchar_t allowed :
         {L'\x01', L'\x03', L'\b', L'\x16', L'\x18', L'\x1A', L' ', L'0', L'Z', L'č', L'\x80'})
        EXPECT_FALSE(CounterRefusesCharacter(allowed)) << int(allowed);
}

TEST(CounterRefusesPaste, RefusesATextWithAnyControlCharacterWhole) {
    EXPECT_FALSE(CounterRefusesPaste(L""));
    EXPECT_FALSE(CounterRefusesPaste(L"J2000123 č"));
    EXPECT_TRUE(CounterRefusesPaste(L"000123\r\n"));
    EXPECT_TRUE(CounterRefusesPaste(L"000\t123"));
    EXPECT_TRUE(CounterRefusesPaste(L"000123\x7F"));
}

TEST(HeldKeyRepeat, SwallowsRepeatsOfEnterAnywhereAndOfAnyKeyOnAButton) {
    struct Case {
        UINT message;
        WPARAM key;
        LPARAM flags;
        bool onButton;
        bool swallowed;
    };
    const Case cases[] = {
        {WM_KEYDOWN, VK_RETURN, kFirstPress, false, false},  // the first press clicks
        {WM_KEYDOWN, VK_RETURN, kRepeat, false, true},       // Enter repeated in SerNum
        {WM_CHAR, L'\r', kRepeat, false, true},
        {WM_KEYDOWN, VK_SPACE, kRepeat, true, true},  // Space held on a button
        {WM_CHAR, L' ', kRepeat, true, true},
        {WM_KEYDOWN, L'5', kRepeat, false, false},  // a digit held in SerNum repeats
        {WM_CHAR, L'5', kRepeat, false, false},
        {WM_KEYUP, VK_RETURN, kRepeat | (LPARAM{1} << 31), true, false},  // the release always passes
        {WM_SYSKEYDOWN, VK_RETURN, kRepeat, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeldKeyRepeat(c.message, c.key, c.flags, c.onButton), c.swallowed)
            << "message " << c.message << " key " << c.key << " on button " << c.onButton;
}

}  // namespace

}  // namespace kalvane
