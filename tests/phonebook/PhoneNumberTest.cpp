// Numbers in the forms people, phones and telephone systems write them, each
// brought to one form under a numbering plan.
#include "phonebook/PhoneNumber.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* written;
    const char* normalized;
};

void expectAll(const TNumberPlan& plan, std::initializer_list<Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(NormalizePhoneNumber(c.written, plan), c.normalized) << '"' << c.written << '"';
}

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

TEST(PhoneNumberTest, ForeignLocalShortAndNoNumbers) {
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
    expectAll(TNumberPlan::FromSettings("49", "30"), {
                                                         {"1234567", "+49301234567"},
                                                         {"123 45 67", "+49301234567"},
                                                         {"030 1234567", "+49301234567"},
                                                         {"089 1234567", "+49891234567"},
                                                         {"21", "21"},
                                                         {"210", "210"},
                                                     });
}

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
