// The markup as the document parses it: preprocessing, the seven forms, fields and numbers, malformed input.

#include <random>

#include "tests/ui/HyperTextTestSupport.h"
#include "ui/HyperTextParsers.h"

using namespace altivue;
using namespace altivue::test;

namespace {

class HyperTextMarkup : public NullDeviceTest {
protected:
    std::string parse(const std::string& markup) {
        HyperTextDocument document(device, markup.data(), static_cast<irr::s32>(markup.size()), std::nullopt);
        return describe(document.getRoot());
    }
};

TEST_F(HyperTextMarkup, ParsesEachFormIntoItsTree) {
    struct Case {
        const char* markup;
        const char* tree;
    };
    const Case cases[] = {
        {R"(\T"Hello world"\n)", R"(T"Hello world")"},
        {R"(\H\T"Title"\n\n)", R"(H(T"Title"))"},
        {R"(\L"next.hti"\\T"Next"\n\n)", R"(L<next.hti>(T"Next"))"},
        {R"(\R\T"a"\n\\T"b"\n\\T"c"\n\n)", R"(R(T"a",T"b",T"c"))"},
        {R"(\C\T"a"\n\\T"b"\n\n)", R"(C(T"a",T"b"))"},
        {R"(\F"pic.png"\0.125\0.25\n)", R"(F<pic.png|0.125|0.25>)"},
        {R"(\S2\10\20\30\1\\T"x"\n\n)", R"(S<2|10,20,30|1>(T"x"))"},
        {R"(\S0\300\0\0\0\\T"x"\n\n)", R"(S<0|44,0,0|0>(T"x"))"},  // a colour component is taken modulo 256
        {R"(\R\S-1\0\0\255\1\\L"a.hti"\\H\T"deep"\n\n\n\n\\F"f.png"\0\0\n\n)",
         R"(R(S<-1|0,0,255|1>(L<a.hti>(H(T"deep"))),F<f.png|0|0>))"},
        {R"(\R\T"only child"\n\n)", R"(R(T"only child"))"},
        {R"(\T\n)", R"(T"")"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.markup), c.tree) << c.markup;
}

TEST_F(HyperTextMarkup, EscapesQuotesAndWhiteSpace) {
    struct Case {
        const char* markup;
        const char* tree;
    };
    const Case cases[] = {
        // An escaped quote inside the text stays; at its very ends quote removal takes it away.
        {R"(\T"say \"hi\" now"\n)", R"(T"say "hi" now")"},
        {R"(\T"\"hi\""\n)", R"(T"hi")"},
        {R"(\T\"\n)", R"(T""")"},  // a lone quote stays
        // A backslash takes the next character as it is; two give one.
        {R"(\T"a\\b\x"\n)", R"(T"a\bx")"},
        // Blanks outside quotes vanish, so unquoted words join.
        {"\\Tone two\\n", R"(T"onetwo")"},
        // Quoted line feeds and tabs stay; line feeds and indentation between elements vanish.
        {"\\R\n  \\T\"a\n\tb\"\\n\\\n  \\T\"c\"\\n\r\n\\n\n", "R(T\"a\n\tb\",T\"c\")"},
        // A field has no escape and ends at the next backslash; its quotes go.
        {R"(\L"a b.hti"\\T"x"\n\n)", R"(L<a b.hti>(T"x"))"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.markup), c.tree) << c.markup;
}

TEST_F(HyperTextMarkup, CommentsOnlyAtTheFirstCharacterOfALine) {
    const std::string page = R"(\T"text"\n)";
    EXPECT_EQ(parse("#" + std::string("anything \"quoted\n") + page), parse(page));
    EXPECT_EQ(parse("# one\n#two\n" + page), R"(T"text")");
    // Inside quotes too a comment line goes, line feed included.
    EXPECT_EQ(parse("\\T\"a\n#dropped\nb\"\\n"), "T\"a\nb\"");
    // After a blank, "#" is an ordinary character.
    EXPECT_EQ(parse("\\T\"a\n #kept\"\\n"), "T\"a\n #kept\"");
    EXPECT_EQ(parse("\\T\"x#y\"\\n"), "T\"x#y\"");
}

TEST_F(HyperTextMarkup, MalformedMarkupGivesAnEmptyDocument) {
    const char* const cases[] = {
        "",
        "plain text",
        R"(\X"unknown"\n)",
        R"(\T"never closed)",
        R"(\R\T"a"\n\T"b"\n\n)",  // children without the separating backslash
        R"(\R\n)",                // rows without a child
        R"(\H\T"a"\n)",           // head without its end
        R"(\F"a.png"\1\n)",       // figure with one number
        R"(\S1\2\3\\T"x"\n\n)",   // style with four fields
        R"(\L"a.hti"\T"x"\n\n)",  // link target ended by the child's own backslash: the child is missing
    };
    for (const char* markup : cases) EXPECT_EQ(parse(markup), "-") << markup;
}

TEST_F(HyperTextMarkup, OnlyTheFirstElementCounts) {
    const std::string markup = R"(\T"shown"\n\T"never"\n)";
    HyperTextDocument document(device, markup.data(), static_cast<irr::s32>(markup.size()), std::nullopt);
    EXPECT_EQ(describe(document.getRoot()), R"(T"shown")");
    EXPECT_EQ(document.getUnusedLength(), std::string(R"(\Tnever\n)").size());
}

TEST_F(HyperTextMarkup, RandomBytesNeverCrash) {
    std::mt19937 random(7);
    const std::string alphabet = "\\\"TRCHLFSn#0123456789. \n\t\r-x";
    for (int round = 0; round < 300; ++round) {
        std::string markup;
        const int length = static_cast<int>(random() % 200);
        for (int i = 0; i < length; ++i) {
            markup += round % 2 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
        }
        HyperTextDocument document(device, markup.data(), static_cast<irr::s32>(markup.size()), std::nullopt);
        if (document.getRoot()) document.getRoot()->layout(TextStyle(), 100);
    }
    // A negative length reads nothing.
    HyperTextDocument document(device, "\\Tx\\n", -5, std::nullopt);
    EXPECT_EQ(document.getRoot(), nullptr);
}

TEST_F(HyperTextMarkup, NestingIsBoundedAgainstHostileDepth) {
    auto nestedHeads = [](int depth) {
        std::string markup;
        for (int i = 1; i < depth; ++i) markup += "\\H";
        markup += R"(\T"core"\n)";
        for (int i = 1; i < depth; ++i) markup += "\\n";
        return markup;
    };
    const std::string deepest = nestedHeads(SubParserBase::kMaxNestingDepth);
    HyperTextDocument document(device, deepest.data(), static_cast<irr::s32>(deepest.size()), std::nullopt);
    const IDocElement* element = document.getRoot();
    int depth = 1;
    while (auto* head = dynamic_cast<const HeadElement*>(element)) {
        ++depth;
        element = head->getChild();
    }
    EXPECT_EQ(depth, SubParserBase::kMaxNestingDepth);
    EXPECT_EQ(describe(element), R"(T"core")");
    // One level more, or a million, leaves the page empty.
    for (int tooDeep : {SubParserBase::kMaxNestingDepth + 1, 1000000}) {
        const std::string markup = nestedHeads(tooDeep);
        HyperTextDocument rejected(device, markup.data(), static_cast<irr::s32>(markup.size()), std::nullopt);
        EXPECT_EQ(rejected.getRoot(), nullptr) << tooDeep;
    }
}

TEST(HyperTextFields, QuotesNumbersAndColours) {
    struct QuoteCase {
        const char* field;
        const char* result;
    };
    const QuoteCase quotes[] = {{"\"a\"", "a"}, {"\"a", "a"}, {"a\"", "a"},     {"\"", "\""},
                                {"", ""},       {"\"\"", ""}, {"a\"b", "a\"b"}, {"\"\"\"", "\""}};
    for (const QuoteCase& c : quotes) EXPECT_EQ(removeQuotes(c.field), c.result) << c.field;

    struct IntegerCase {
        const char* field;
        irr::s32 value;
        irr::u32 colour;
    };
    const IntegerCase integers[] = {
        {"12", 12, 12},
        {"-2", -2, 254},
        {"+5", 5, 5},
        {"12abc", 12, 12},
        {"abc", 0, 0},
        {" 5", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {"256", 256, 0},
        {"300", 300, 44},
        {"99999999999", 2147483647, 99999999999ULL % 256},
        {"-99999999999", -2147483647 - 1, 256 - 99999999999ULL % 256},
    };
    for (const IntegerCase& c : integers) {
        EXPECT_EQ(readMarkupInteger(c.field), c.value) << c.field;
        EXPECT_EQ(readMarkupColorComponent(c.field), c.colour) << c.field;
    }

    struct DecimalCase {
        const char* field;
        float value;
    };
    const DecimalCase decimals[] = {{"0.125", 0.125f}, {".5", 0.5f}, {"-0.25", -0.25f}, {"1.5x", 1.5f},
                                    {"2", 2.0f},       {"x", 0.0f},  {"1.2.3", 1.2f},   {"", 0.0f}};
    for (const DecimalCase& c : decimals) EXPECT_FLOAT_EQ(readMarkupDecimal(c.field), c.value) << c.field;
}

TEST(HyperTextPreprocess, DropsWhatTheRulesSay) {
    struct Case {
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {"a b\tc\r\nd", "abcd"},    {"\"a b\"c d", "a bcd"},
        {"\\\"x\\\"", "\\\"x\\\""},  // escaped quotes stay, with their backslashes
        {"#c\"x\ny", "y"},           // a comment does not toggle quoting
        {"\"q\n#c\nr\"", "q\nr"},   {"x#y", "x#y"},
    };
    for (const Case& c : cases) EXPECT_EQ(HyperTextDocument::preprocess(c.input.data(), c.input.size()), c.output);
}

}  // namespace
