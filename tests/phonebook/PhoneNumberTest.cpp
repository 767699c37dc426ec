// Numbers in the forms people, phones and telephone systems write them, each
// brought to one form under a numbering plan.
#include "phonebook/PhoneNumber.h"

#include <gtest/gtest.h>

namespace {

// An empty normalized form means that the written text holds no number.
struct Case {
    const char* written;
    const char* normalized;
};

// The written form is quoted so leading spaces and invisible marks show in a failure.
void expectAll(const TNumberPlan& plan, std::initializer_list<Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(NormalizePhoneNumber(c.written, plan), c.normalized) << '"' << c.written << '"';
}

// The default plan acts as country 49 with trunk prefix "0": "030 1234567" loses its "0" and gains
// "+49". A "tel:" scheme, dots, an ";ext=" parameter, "(0)" after the country code and trailing
// words such as "(privat)" are all left out of the result.
TEST(PhoneNumberTest, TheFormsOfOneGermanNumberMeet) {
    expectAll(TNumberPlan{}, {
                                 {"+49 30 1234567", "+49301234567"},
                                 {"0049 30 1234567", "+49301234567"},
                                 {"030 1234567", "+49301234567"},
                                 {"030/123 45-67", "+49301234567"},
                                 {"(030) 1234567", "+49301234567"},
                                 {"tel:+49-30-1234567", "+49301234567"},
                                 {"TEL:+49.30.1234567", "+49301234567"},
                                 {"tel:+49-30-1234567;ext=5", "+49301234567"},
                                 {"+49 (0)30 1234567", "+49301234567"},
                                 {"0049 (0)30 1234567", "+49301234567"},
                                 {"  0301234567", "+49301234567"},
                                 {"030 1234567 (privat)", "+49301234567"},
                             });
}

// What address books and word processors put between the groups: no-break
// spaces, the en dash and the marks of writing direction.
TEST(PhoneNumberTest, UnicodeSeparatorsSeparateGroups) {
    // Each of these characters separates groups as a space does, and none of them ends the number.
    expectAll(TNumberPlan{}, {
                                 {"030\u00A01234567", "+49301234567"},
                                 {"030\u202F123\u202F45\u202F67", "+49301234567"},
                                 {"030 \u2013 1234567", "+49301234567"},
                                 {"\u202A+49 30 1234567\u202C", "+49301234567"},
                                 {"\u200E030/1234567\u200F", "+49301234567"},
                                 {"\u202B030\u202D1234567\u202E", "+49301234567"},
                                 {"\u2066+49\u2067(0)30\u20681234567\u2069", "+49301234567"},
                                 {"+49\u00A0(0)30\u00A0123\u201345\u201367", "+49301234567"},
                             });
}

TEST(PhoneNumberTest, ATrunkPrefixAfterTheCountryCodeIsLeftOut) {
    // The trunk "0" is dropped after "+49" or "0049" with or without parentheses or a space, and
    // also when the international prefix is written as "00 49".
    expectAll(TNumberPlan{}, {
                                 {"+49 030 1234567", "+49301234567"},
                                 {"+49 (030) 1234567", "+49301234567"},
                                 {"0049 030 1234567", "+49301234567"},
                                 {"0049 (030) 123 45 67", "+49301234567"},
                                 {"00 49 030 1234567", "+49301234567"},
                                 {"+49-030-1234567", "+49301234567"},
                                 {"+49030 1234567", "+49301234567"},
                                 {"+49\u00A0030\u00A01234567", "+49301234567"},
                                 {"+94 (0800) 123456", "+94800123456"},  // another country's, in parentheses
                                 // Only right after the country code, and after another
                                 // country's only in parentheses: there it may be the number's.
                                 {"+49 30 0123456", "+49300123456"},
                                 {"+39 06 12345678", "+390612345678"},
                             });
    // Under the North American plan the trunk prefix is "1": "+1 1 212" drops the second "1", "011
    // 1" is the international prefix and then country 1, and the "1" of "+44 1632" stays because
    // it follows another country's code outside parentheses.
    expectAll(TNumberPlan::FromSettings("1", "", "011", "1"), {
                                                                  {"+1 1 212 555 0100", "+12125550100"},
                                                                  {"011 1 (212) 555-0100", "+12125550100"},
                                                                  {"+44 1632 960123", "+441632960123"},
                                                              });
}

// A character no number holds ends it; where that cuts off a stub such as
// "030" or "+49" before more digits, the stub is no number.
TEST(PhoneNumberTest, AStubOfACutNumberIsNoNumber) {
    // Five digits before the cut, "03012", are kept as "+493012"; only the stubs "030" and "+49"
    // are dropped. Only the first number in a text is taken.
    expectAll(TNumberPlan{}, {
                                 {"030\u20111234567", ""},  // a non-breaking hyphen
                                 {"+49\u2060 30 1234567", ""},
                                 {"0171*2345678", ""},
                                 {"03012\u20111234567", "+493012"},
                                 {"030 1234567 oder 0171 2345678", "+49301234567"},
                                 {"21 (Empfang)", "21"},  // nothing cut off
                             });
}

TEST(PhoneNumberTest, ForeignLocalShortAndNoNumbers) {
    // The default plan has no area code, so "1234567" stays as written; separators are dropped
    // from short numbers too, "1-2" giving "12", and text without digits, a lone "+" or "tel:"
    // gives nothing.
    expectAll(TNumberPlan{}, {
                                 {"+43 1 5123456", "+4315123456"},
                                 {"0043 1 5123456", "+4315123456"},
                                 {"1234567", "1234567"},  // local, and no area code known
                                 {"21", "21"},            // extensions stay as they are
                                 {"0", "0"},
                                 {"1-2", "12"},
                                 {"", ""},
                                 {"Fax", ""},
                                 {"+", ""},
                                 {"tel:", ""},
                                 {"+-+49", ""},
                                 {"+030 1234567", ""},  // no country code begins with 0
                                 {"0000", ""},          // the international prefix alone
                             });
}

TEST(PhoneNumberTest, TheAreaCodeCompletesLocalNumbersButNotExtensions) {
    // Area 30 completes seven-digit numbers, "123 45 67" giving +49301234567, while "21" and "210"
    // stay extensions and a number with its own area, such as "089", keeps that area.
    expectAll(TNumberPlan::FromSettings("49", "30"), {
                                                         {"1234567", "+49301234567"},
                                                         {"123 45 67", "+49301234567"},
                                                         {"030 1234567", "+49301234567"},
                                                         {"089 1234567", "+49891234567"},
                                                         {"21", "21"},
                                                         {"210", "210"},
                                                     });
}

// In the Vienna plan "01 5123456" loses its trunk "0" and "5123456" gains area 1, both giving
// +4315123456; in the North American plan "011 49" is the international prefix, and "1 212" is a
// national number whose trunk "1" is dropped.
TEST(PhoneNumberTest, OtherPlans) {
    // Austria, Vienna.
    expectAll(TNumberPlan::FromSettings("43", "1"), {
                                                        {"01 5123456", "+4315123456"},
                                                        {"5123456", "+4315123456"},
                                                        {"+49 30 1234567", "+49301234567"},
                                                    });
    // Prefixes of the North American plan.
    expectAll(TNumberPlan::FromSettings("1", "", "011", "1"), {
                                                                  {"011 49 30 1234567", "+49301234567"},
                                                                  {"1 212 555 0100", "+12125550100"},
                                                                  {"+1 (212) 555-0100", "+12125550100"},
                                                              });
    // No country code: national numbers keep their trunk prefix, so that
    // they never meet an international number by chance.
    expectAll(TNumberPlan::FromSettings("", ""), {
                                                     {"030 1234567", "0301234567"},
                                                     {"+30 1234567", "+301234567"},
                                                 });
}

TEST(PhoneNumberTest, SettingsAreReadAsUsersWriteThem) {
    struct Written {
        const char* countryCode;
        const char* areaCode;
    };
    // Settings are read with "+", "00", a leading "0", spaces and parentheses removed, so all four
    // pairs give 49 and 30; prefixes that are not given default to "00" and "0".
    for (const Written w :
         {Written{"49", "30"}, Written{"+49", "030"}, Written{"0049", " 30 "}, Written{" 49", "(030)"}}) {
        const TNumberPlan plan = TNumberPlan::FromSettings(w.countryCode, w.areaCode);
        EXPECT_EQ(plan.CountryCode, "49") << w.countryCode;
        EXPECT_EQ(plan.AreaCode, "30") << w.areaCode;
        EXPECT_EQ(plan.InternationalPrefix, "00");
        EXPECT_EQ(plan.TrunkPrefix, "0");
    }
}

}  // namespace
