#include "plugin_support/NumberDisplay.h"

#include "plugin_support/NumberAreaData.h"
#include "plugin_support/NumberCanonical.h"
#include "plugin_support/PredialNumbers.h"

#include "NumberDisplayVectors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const wchar_t kNoLocations[] = L"Software\\OrvixTest\\NumberDisplayTest\\None";

std::wstring Display(const wchar_t* number, const wchar_t* area = nullptr)
{
    wchar_t buffer[32];
    wcsncpy(buffer, number, 31);
    buffer[31] = 0;
    FormatPhoneNumber(buffer, area);
    return buffer;
}

std::wstring DigitsOf(const std::wstring& text)
{
    std::wstring d;
    for (wchar_t c : text)
        if (c >= L'0' && c <= L'9')
            d += c;
    return d;
}

struct DisplayCase {
    const wchar_t* in;
    const wchar_t* out;
};

class DisplayForm : public ::testing::Test {
protected:
    void SetUp() override { m_location.SetTestParameters(49, L"211", L"0", L"0", L"", L""); }
    CPredialNumbers m_location{HKEY_CURRENT_USER, kNoLocations};

    void Check(const DisplayCase* cases, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const std::wstring shown = Display(cases[i].in);
            EXPECT_EQ(cases[i].out, shown) << cases[i].in;
            wchar_t canonical[32];
            wcscpy(canonical, cases[i].in);
            std::wstring c = CanonicalisePhoneNumber(canonical, nullptr);
            EXPECT_EQ(DigitsOf(c), DigitsOf(shown)) << "every digit stays: " << cases[i].in;
        }
    }
};

}  // namespace

TEST_F(DisplayForm, AreaCodesLocalNumbersShortNumbersAndServiceCodes)
{
    const DisplayCase cases[] = {
        {L"+49211123456", L"+49 (211) 123456"},
        {L"0211 123456", L"+49 (211) 123456"},
        {L"123456", L"+49 (211) 123456"},
        {L"+33612345678", L"+33 612345678"},
        {L"+12125551234", L"+1 (212) 5551234"},
        {L"+3581234567", L"+358 (12) 34567"},
        {L"+3589123456", L"+358 (9) 123456"},
        {L"+2181234567", L"+218 (1) 234567"},
        {L"+5371234567", L"+53 (7) 1234567"},
        {L"+532261234567", L"+53 (226) 1234567"},
        {L"+5391234567", L"+53 (9) 1234567"},
        {L"1234", L"1234"},
        {L"+4912", L"+49 12"},  // shorter than its area code
        {L"+491234", L"+49 (123) 4"},
        {L"+496", L"+496"},
        {L"+8", L"+8"},
        {L"+283123456", L"+283123456"},  // no country: stays canonical
        {L"+4420*31#", L"+44 (20) *31#"},
        {L"+44*31#123", L"+44 *31#123"},
    };
    Check(cases, _countof(cases));
    EXPECT_EQ(L"+0 123 45", Display(L"+0 123 45")) << "given back as the caller wrote it";
    EXPECT_EQ(L"+49 (30) 12345", Display(L"12345", L"30"));
}

TEST_F(DisplayForm, OneCasePerBranchOfTheCountryRules)
{
    const DisplayCase cases[] = {
        // 31
        {L"+31101234567", L"+31 (10) 1234567"},
        {L"+31111123456", L"+31 (111) 123456"},
        {L"+31585123456", L"+31 (585) 123456"},
        {L"+31581234567", L"+31 (58) 1234567"},
        {L"+31612345678", L"+31 612345678"},
        {L"+31701234567", L"+31 (70) 1234567"},
        // 43
        {L"+4311234567", L"+43 (1) 1234567"},
        {L"+433161234567", L"+43 (316) 1234567"},
        {L"+43317612345", L"+43 (3176) 12345"},
        {L"+43501234567", L"+43 (50) 1234567"},
        {L"+43512123456", L"+43 (512) 123456"},
        {L"+43632123456", L"+43 (632) 123456"},
        {L"+43662123456", L"+43 (6621) 23456"},
        {L"+43800123456", L"+43 (800) 123456"},
        {L"+43891234567", L"+43 (89) 1234567"},
        // 48
        {L"+48221234567", L"+48 (22) 1234567"},
        {L"+48121234567", L"+48 (12) 1234567"},
        {L"+48146123456", L"+48 (146) 123456"},
        {L"+48612345678", L"+48 (61) 2345678"},
        {L"+481234567890", L"+48 1234567890"},  // too long for Poland: all digits kept
        // 54
        {L"+541112345678", L"+54 (11) 12345678"},
        {L"+542211234567", L"+54 (221) 1234567"},
        {L"+54220212345", L"+54 (2202) 12345"},
        {L"+543414123456", L"+54 (341) 4123456"},
        {L"+543435123456", L"+54 (3435) 123456"},
        {L"+543854123456", L"+54 (3854) 123456"},
        {L"+549123456789", L"+54 (912) 3456789"},
        // 81
        {L"+81312345678", L"+81 (3) 12345678"},
        {L"+81139712345", L"+81 (1397) 12345"},
        {L"+81111234567", L"+81 (11) 1234567"},
        {L"+81752123456", L"+81 (75) 2123456"},
        {L"+81909123456", L"+81 (9091) 23456"},
        // 86
        {L"+861012345678", L"+86 (10) 12345678"},
        {L"+862112345678", L"+86 (21) 12345678"},
        {L"+86371123456", L"+86 (371) 123456"},
        {L"+863811123456", L"+86 (3811) 123456"},
        {L"+86612345678", L"+86 (6) 12345678"},
        {L"+867012345678", L"+86 (7012) 345678"},
        // 49 and 63 by their prefix lists
        {L"+4915112345678", L"+49 (151) 12345678"},
        {L"+49201123456", L"+49 (201) 123456"},
        {L"+4920411234567", L"+49 (2041) 1234567"},
        {L"+49221123456", L"+49 (221) 123456"},
        {L"+49301234567", L"+49 (30) 1234567"},
        {L"+4933056123456", L"+49 (33056) 123456"},
        {L"+6328123456", L"+63 (2) 8123456"},
        {L"+6332301234", L"+63 (3230) 1234"},
        // 39, with the leading 0 that Italian numbers keep
        {L"+39061234567", L"+39 (06) 1234567"},
        {L"+390212345678", L"+39 (02) 12345678"},
        {L"+39011123456", L"+39 (011) 123456"},
        {L"+390321123456", L"+39 (0321) 123456"},
    };
    Check(cases, _countof(cases));
}

TEST_F(DisplayForm, EveryCubanAreaCode)
{
    const unsigned cuba[] = {21, 22, 226, 23, 24, 31, 32, 322, 33, 335, 41, 419, 42, 42, 43, 432,
                             5, 59, 61, 62, 63, 64, 650, 680, 683, 687, 692, 7, 8, 82, 99};
    for (unsigned area : cuba) {
        const std::wstring a = std::to_wstring(area);
        EXPECT_EQ(L"+53 (" + a + L") 111111", Display((L"+53" + a + L"111111").c_str())) << area;
    }
}

TEST_F(DisplayForm, ItalianLocation)
{
    m_location.SetTestParameters(39, L"06", L"", L"", L"", L"");
    const DisplayCase cases[] = {
        {L"06 1234567", L"+39 (06) 1234567"},
        {L"1234567", L"+39 (06) 1234567"},
        {L"0039 011 123456", L"+39 (011) 123456"},
        {L"+49211123456", L"+49 (211) 123456"},
    };
    Check(cases, _countof(cases));
}

TEST_F(DisplayForm, AFormThatDoesNotFitKeepsEveryDigit)
{
    const std::wstring digits25(25, L'5');
    EXPECT_EQ(L"+4930" + digits25, Display((L"+4930" + digits25).c_str())) << "the compact form";
    const std::wstring local(29, L'4');
    EXPECT_EQ(local, Display(local.c_str())) << "not even the compact form fits: as written";
}

TEST_F(DisplayForm, AgreesWithLibphonenumber)
{
    // Generated from python3-phonenumbers (tools/make_area_codes.py).
    ASSERT_GT(_countof(kDisplayVectors), 100u);
    for (const DisplayVector& v : kDisplayVectors)
        EXPECT_EQ(v.display, Display(v.number)) << v.number;
}

TEST(AreaCodeTables, CountPerCountry)
{
    // `reference`: the size of each country's list in the reference data the display rules
    // were written against. Only Cuba's list is taken from it as it stands; the others are
    // generated from libphonenumber's numbering-plan data (tools/make_area_codes.py), which
    // knows each country's area codes but not the reference's finer or older prefixes, so
    // their sizes differ (Colombia's seven are the 60x codes of its 2021 plan). `here` pins
    // what this build ships: a regeneration that loses or shrinks a list, as once left
    // Tajikistan with none, shows here.
    struct Row {
        DWORD country;
        size_t reference;
        size_t here;
    } rows[] = {
        {27, 390, 37},   {32, 51, 40},    {44, 2636, 609}, {53, 31, 31},    {57, 139, 7},
        {91, 3325, 2688}, {92, 370, 100}, {218, 143, 35},  {233, 65, 10},   {256, 21, 13},
        {263, 99, 101},  {264, 24, 7},    {355, 38, 170},  {359, 141, 68},  {374, 62, 47},
        {595, 130, 68},  {598, 131, 27},  {880, 63, 191},  {992, 44, 60},
    };
    InitAreaCodeTables();
    ASSERT_EQ(_countof(rows), g_areaCodeListCount) << "one list per country of the table, no other";
    for (const Row& row : rows) {
        const AreaCodeList* list = nullptr;
        for (size_t i = 0; i < g_areaCodeListCount; ++i)
            if (g_areaCodeLists[i].country == row.country)
                list = &g_areaCodeLists[i];
        ASSERT_TRUE(list) << row.country;
        EXPECT_EQ(row.here, list->count) << row.country << " (reference: " << row.reference << ")";
        EXPECT_GT(list->count, 0u) << row.country << ": without a list every number gets a one-digit area code";
        if (row.country == 53) {
            EXPECT_EQ(row.reference, list->count) << "Cuba's list is the reference's own";
        }
        for (size_t i = 0; i < list->count; ++i) {
            EXPECT_NE(0u, list->codes[i]) << row.country;
            if (i) {
                EXPECT_LE(list->codes[i - 1], list->codes[i]) << row.country << ": sorted for the bisection";
            }
        }
    }
}

TEST_F(DisplayForm, TajikAreaCodes)
{
    const DisplayCase cases[] = {
        {L"+992372212345", L"+992 (372) 212345"},   // Dushanbe
        {L"+992313012345", L"+992 (3130) 12345"},
        {L"+992345512345", L"+992 (3455) 12345"},
        {L"+992912345678", L"+992 (9) 12345678"},    // a mobile number: no listed code
    };
    Check(cases, _countof(cases));
}
