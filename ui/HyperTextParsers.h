#pragma once
// The six sub-parsers of the hypertext markup, one per element kind. Each walks its form with a small state
// number; container kinds run a fresh list of sub-parsers (cloned from the document's prototypes) for each
// child, so nesting has no depth limit.

#include <string>
#include <vector>

#include "ui/HyperTextDocument.h"
#include "ui/ISubParser.h"

namespace altivue {

// What every sub-parser keeps: its document, its place in the form, its status, the element once complete
// and, for kinds with children, the child parsers of the child being read.
class SubParserBase : public ISubParser {
public:
    std::unique_ptr<IDocElement> takeElement() override { return std::move(element); }

    // Elements nest at most this deep. Parsing, layout, drawing and deletion all recurse along the nesting,
    // and element details come from data files: deeper markup is rejected instead of exhausting the stack.
    static constexpr int kMaxNestingDepth = 100;

protected:
    explicit SubParserBase(HyperTextDocument* document) : document(document) {}

    int reject() { return status = kParseRejected; }
    int advanceIf(bool allowed, int nextState);
    int complete(std::unique_ptr<IDocElement> built);
    // Feeds the child being read; returns it once complete. Rejects this parser when no child parser can go
    // on, since then this branch can never complete.
    std::unique_ptr<IDocElement> feedChild(char c);

    HyperTextDocument* document;
    int depth = 1;  // of the element this parser reads; the root is at depth 1
    int state = 0;
    int status = kParseOpen;
    std::unique_ptr<IDocElement> element;
    HyperTextDocument::ParserList children;
};

// "\T" text "\n"; a backslash escapes the next character except "n".
class TextParser : public SubParserBase {
public:
    explicit TextParser(HyperTextDocument* document) : SubParserBase(document) {}
    int feed(char c) override;
    std::unique_ptr<ISubParser> clone() const override;

private:
    std::string text;
};

// "\H" element "\n"
class HeadParser : public SubParserBase {
public:
    explicit HeadParser(HyperTextDocument* document) : SubParserBase(document) {}
    int feed(char c) override;
    std::unique_ptr<ISubParser> clone() const override;

private:
    std::unique_ptr<IDocElement> child;
};

// "\L" target "\" element "\n"
class LinkParser : public SubParserBase {
public:
    explicit LinkParser(HyperTextDocument* document) : SubParserBase(document) {}
    int feed(char c) override;
    std::unique_ptr<ISubParser> clone() const override;

private:
    std::string target;
    std::unique_ptr<IDocElement> child;
};

// "\R" or "\C", elements separated by "\", then "\n"
class DivideParser : public SubParserBase {
public:
    explicit DivideParser(HyperTextDocument* document) : SubParserBase(document) {}
    int feed(char c) override;
    std::unique_ptr<ISubParser> clone() const override;

private:
    bool rows = true;
    std::vector<std::unique_ptr<IDocElement>> elements;
};

// "\F" file "\" sides "\" topBottom "\n"
class FigureParser : public SubParserBase {
public:
    explicit FigureParser(HyperTextDocument* document) : SubParserBase(document) {}
    int feed(char c) override;
    std::unique_ptr<ISubParser> clone() const override;

private:
    std::string fields[3];
};

// "\S" sizeStep "\" red "\" green "\" blue "\" centred "\" element "\n"
class StyleParser : public SubParserBase {
public:
    explicit StyleParser(HyperTextDocument* document) : SubParserBase(document) {}
    int feed(char c) override;
    std::unique_ptr<ISubParser> clone() const override;

private:
    std::string fields[5];
    std::unique_ptr<IDocElement> child;
};

// Field helpers of the markup, exposed for their tests.
// Removes one double quote at the very beginning and one at the very end; a lone quote stays.
std::string removeQuotes(const std::string& text);
// Optional sign and digits from the start of the text; 0 without a leading number; saturates at the s32
// range.
irr::s32 readMarkupInteger(const std::string& text);
// The leading integer modulo 256 (a colour component), exact for any number of digits.
irr::u32 readMarkupColorComponent(const std::string& text);
// Optional sign, digits and one decimal point from the start of the text; 0 without a leading number.
irr::f32 readMarkupDecimal(const std::string& text);

}  // namespace altivue
