#include "plugin_support/NumberCanonical.h"

#include "plugin_support/PredialNumbers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const wchar_t kNoLocations[] = L"Software\\OrvixTest\\NumberCanonicalTest\\None";

struct CanonicalCase {
    const wchar_t* in;
    const wchar_t* out;
};

std::wstring Canonical(const wchar_t* number, const wchar_t* area = nullptr)
{
    wchar_t buffer[32];
    wcscpy(buffer, number);
    return CanonicalisePhoneNumber(buffer, area);
}

}  // namespace

TEST(Canonical, GermanLocation)
{
    CPredialNumbers p(HKEY_CURRENT_USER, kNoLocations);
    p.SetTestParameters(49, L"711", L"0", L"0", L"", L"");
    const CanonicalCase cases[] = {
        {L"0711 123456", L"+49711123456"},
        {L"123456", L"+49711123456"},
        {L"711123456", L"+49711123456"},  // the area code is not doubled
        {L"0049 30 1234", L"+49301234"},
        {L"+49 (0)30 1234", L"+49301234"},
        {L"0711 / 123-45", L"+4971112345"},
        {L"1234", L"1234"},
        {L"1234567890", L"+491234567890"},  // ten digits bring their own area code
        {L"12 34 56 78", L"+4971112345678"},  // blanks do not make a number long
        {L"++49 711 1234", L"+497111234"},
        {L"+ +49 711 1234", L"+497111234"},
        {L"*31#0711123", L"*31#0711123"},  // a service code, not a local number
        {L"#31#0711123", L"#31#0711123"},
        {L"0711 123*5", L"+49711123*5"},
        {L"00431 123456", L"+431123456"},
        {L"+4307111234", L"+437111234"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, Canonical(c.in)) << c.in;
    EXPECT_EQ(L"+493012345", Canonical(L"1234 5", L"30")) << "an area code of the caller's";
    EXPECT_EQ(L"+4912345", Canonical(L"12345", L""));
    EXPECT_STREQ(L"", CanonicalisePhoneNumber(nullptr, nullptr));
    wchar_t edited[32] = L"0711 / 12-34";
    CanonicalisePhoneNumber(edited, nullptr);
    EXPECT_STREQ(L"07111234", edited) << "the caller's buffer is filtered in place";
}

TEST(Canonical, ItalianLocationKeepsTheTrunkZero)
{
    CPredialNumbers p(HKEY_CURRENT_USER, kNoLocations);
    p.SetTestParameters(39, L"06", L"", L"", L"", L"");
    const CanonicalCase cases[] = {
        {L"06 1234", L"+39061234"},
        {L"02 12345678", L"+390212345678"},
        {L"1234567", L"+39061234567"},
        {L"0039 06 1234", L"+39061234"},
        {L"347 1234567", L"+393471234567"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, Canonical(c.in)) << c.in;
}

TEST(Canonical, NoOwnCountryLeavesLocalNumbersAlone)
{
    CPredialNumbers p(HKEY_CURRENT_USER, kNoLocations);
    EXPECT_STREQ(L"", p.GetCountryCode());
    EXPECT_EQ(L"0711123456", Canonical(L"0711 123456")) << "never '+0711...'";
    EXPECT_EQ(L"+49711123456", Canonical(L"+49 711 123456"));
}

TEST(Canonical, CompactFormsAndDialStrings)
{
    CPredialNumbers p(HKEY_CURRENT_USER, kNoLocations);
    p.SetTestParameters(49, L"711", L"0", L"0", L"", L"");
    wchar_t n[32] = L"0711 12345";
    EXPECT_STREQ(L"+4971112345", GetCanonicalNumber(n, nullptr));
    wcscpy(n, L"0711 12345");
    EXPECT_STREQ(L"+49(711)12345", FormatPhoneNumberNoBlanks(n, nullptr));
    wcscpy(n, L"+33612345678");
    EXPECT_STREQ(L"+33 612345678", FormatPhoneNumberNoBlanks(n, nullptr));
    EXPECT_STREQ(L"004971112345", GetInternationalDialString(L"+4971112345"));
    EXPECT_STREQ(L"004971112345", GetInternationalDialString(L"0711 12345"));
    EXPECT_STREQ(L"711", StripCountryCode(L"+49711", L"49"));
    EXPECT_STREQ(L"+43711", StripCountryCode(L"+43711", L"49"));
    EXPECT_STREQ(L"", StripCountryCode(L"", L"49"));
}

TEST(Canonical, NumbersFromDialTexts)
{
    CPredialNumbers p(HKEY_CURRENT_USER, kNoLocations);
    p.SetTestParameters(49, L"711", L"0", L"0", L"", L"");
    const CanonicalCase cases[] = {
        {L"tel:+49-711-FLOWERS", L"00497113569377"},
        {L"abc123", L"123"},
        {L"callto:0711 12 34 5", L"071112345"},
        {L"+49+711", L"0049711"},
        {L"4907111234", L"4907111234"},  // digits that begin with the own code stay whole
        {L"*21#x", L"*21#9"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.out, NumberFromDialText(c.in)) << c.in;
    EXPECT_EQ(63u, wcslen(NumberFromDialText(std::wstring(100, L'7').c_str())));
    EXPECT_STREQ(L"", NumberFromDialText(nullptr));
}

// A trunk 0 in brackets after the country code is dropped for every country but Italy, San
// Marino and the Vatican; without brackets only 49, 43 and 41 lose it. With an own country
// and without one.
TEST(Canonical, BracketedTrunkZeroAfterTheCountryCode)
{
    const CanonicalCase cases[] = {
        {L"+44 (0)20 7946 0958", L"+442079460958"},
        {L"+33 (0)1 23 45 67 89", L"+33123456789"},
        {L"+31 (0)20 123 4567", L"+31201234567"},
        {L"+32 (0)2 123 45 67", L"+3221234567"},
        {L"+353 (0)1 234 5678", L"+35312345678"},
        {L"+44-(0)20-7946-0958", L"+442079460958"},
        {L"0044 (0)20 7946 0958", L"+442079460958"},
        {L"+49 (0)30 1234", L"+49301234"},
        {L"+490711 1234", L"+497111234"},
        {L"+39 (0)6 1234 5678", L"+390612345678"},  // Italy's numbers hold the 0
        {L"+378 (0)549 123456", L"+3780549123456"},
        {L"+379 (0)6 698 12345", L"+3790669812345"},
        {L"+44 020 7946 0958", L"+4402079460958"},  // no brackets: the 0 is the writer's
        {L"+44 (01)20 7946", L"+4401207946"},
    };
    for (int country : {49, 0}) {
        SCOPED_TRACE(country);
        CPredialNumbers p(HKEY_CURRENT_USER, kNoLocations);
        if (country)
            p.SetTestParameters(49, L"711", L"0", L"0", L"", L"");
        for (const auto& c : cases) {
            // Without an own country "00" is no international prefix.
            if (!country && c.in[0] == L'0')
                continue;
            EXPECT_EQ(c.out, Canonical(c.in)) << c.in;
        }
    }
}

// A browser hands a dial link on percent-encoded; the escapes are decoded in the link forms
// only (the schemes this system registers), before the digits are taken.
TEST(Canonical, DialLinksArePercentDecoded)
{
    const CanonicalCase cases[] = {
        {L"tel:+49%2030%201234567", L"tel:+49 30 1234567"},
        {L"tel:%2B49%2030%201234567", L"tel:+49 30 1234567"},
        {L"TEL:%2b49-30", L"TEL:+49-30"},
        {L"callto:%2B44%20(0)20", L"callto:+44 (0)20"},
        {L"corvall:030%2F1234567", L"corvall:030/1234567"},
        {L"sugartel:%2B49%2030", L"sugartel:+49 30"},
        // A malformed escape ends the text there (no digit of it is dialled), as the plug-in's
        // URL decoding has it.
        {L"tel:%2", L"tel:\x02"},
        {L"tel:%zz12%", L"tel:"},
        {L"tel:12%0034", L"tel:12"},
        {L"tel:%C3%A4030", L"tel:\u00c3\u00a4030"},
        {L"+49%2030", L"+49%2030"},  // no link: as it stands
        {L"", L""},
    };
    for (const auto& c : cases) {
        wchar_t text[64];
        wcscpy(text, c.in);
        DecodeDialLink(text);
        EXPECT_STREQ(c.out, text) << c.in;
    }
    DecodeDialLink(nullptr);
}
