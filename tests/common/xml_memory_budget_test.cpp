#include "common/xml_memory_budget.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <thread>

namespace qo {
namespace {

// A document of many small elements: its tree takes some megabytes, many times its text.
std::string ManyElements() {
    std::string text = "<a>";
    for (int i = 0; i < 100000; ++i) {
        text += "<b/>";
    }
    return text + "</a>";
}

pugi::xml_parse_status Load(pugi::xml_document& document, const std::string& text) {
    return document.load_buffer(text.data(), text.size()).status;
}

TEST(XmlMemoryBudgetTest, TheParserGetsNoMoreThanTheBudgetAndGivesItBack) {
    const TXmlMemoryBudget budget(1024 * 1024);
    {
        pugi::xml_document document;
        EXPECT_EQ(Load(document, ManyElements()), pugi::status_out_of_memory);
        EXPECT_TRUE(budget.Exhausted());
    }
    EXPECT_EQ(budget.Used(), 0u);

    const TXmlMemoryBudget enough(64 * 1024 * 1024);
    pugi::xml_document document;
    EXPECT_EQ(Load(document, ManyElements()), pugi::status_ok);
    EXPECT_FALSE(enough.Exhausted());
    EXPECT_GT(enough.Used(), ManyElements().size());
}

// The parser's other users (other threads, documents made before the budget) are counted against nothing.
TEST(XmlMemoryBudgetTest, OnlyWhatItsThreadTakesWhileItLivesCounts) {
    auto before = std::make_unique<pugi::xml_document>();
    ASSERT_EQ(Load(*before, ManyElements()), pugi::status_ok);

    const TXmlMemoryBudget budget(64 * 1024);
    pugi::xml_parse_status elsewhere = pugi::status_internal_error;
    std::thread([&] {
        pugi::xml_document document;
        elsewhere = Load(document, ManyElements());
    }).join();
    EXPECT_EQ(elsewhere, pugi::status_ok);

    // Freeing the earlier document gives back nothing that the budget counted.
    before.reset();
    EXPECT_EQ(budget.Used(), 0u);
    pugi::xml_document small;
    EXPECT_EQ(Load(small, "<a><b/></a>"), pugi::status_ok);
    EXPECT_FALSE(budget.Exhausted());
}

} // namespace
} // namespace qo
