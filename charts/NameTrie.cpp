#include "charts/NameTrie.h"

#include "charts/IIndexCorrectionCallback.h"
#include "core/ByteStream.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>

namespace altivue {

namespace {

// The fewest bytes a child takes: its character, child count, pass count and id count.
constexpr std::size_t kMinChildBytes = 13;
constexpr std::size_t kIdBytes = 4;

bool readChildCount(ByteReader& in, std::int32_t& count) {
    count = in.s32();
    return in.ok() && count >= 0 && static_cast<std::size_t>(count) <= in.remaining() / kMinChildBytes;
}

// Repeated children of a file merge into one node; crafted pass counts must not overflow their sum.
std::int32_t saturatingAdd(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

}  // namespace

NameTrie::~NameTrie() {
    destroy();
}

bool NameTrie::load(ByteReader& in, IIndexCorrectionCallback* callback) {
    // An explicit stack instead of recursion: a crafted file cannot exhaust the call stack, and its depth
    // is bounded by kMaxDepth.
    struct Frame {
        NameTrie* node;
        std::int32_t childrenLeft;
    };
    std::vector<Frame> stack;
    std::int32_t count = 0;
    if (!readChildCount(in, count)) return false;
    stack.push_back({this, count});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.childrenLeft > 0) {
            --frame.childrenLeft;
            const auto c = static_cast<signed char>(in.u8());
            if (!in.ok() || stack.size() >= kMaxDepth || !readChildCount(in, count)) return false;
            std::unique_ptr<NameTrie>& child = frame.node->children_[c];
            if (!child) child = std::make_unique<NameTrie>();
            stack.push_back({child.get(), count});
            continue;
        }
        NameTrie* node = frame.node;
        const std::int32_t passes = in.s32();
        const std::int32_t idCount = in.s32();
        if (!in.ok() || idCount < 0 || static_cast<std::size_t>(idCount) > in.remaining() / kIdBytes) return false;
        node->passCount_ = saturatingAdd(node->passCount_, passes);
        node->ids_.reserve(node->ids_.size() + static_cast<std::size_t>(idCount));
        for (std::int32_t i = 0; i < idCount; ++i) {
            std::int32_t id = in.s32();
            if (callback) callback->correctIndex(id, id);
            node->ids_.push_back(id);
        }
        stack.pop_back();
    }
    return true;
}

bool NameTrie::loadFile(const std::string& path, IIndexCorrectionCallback* callback) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ByteReader in(bytes.data(), bytes.size());
    return load(in, callback);
}

void NameTrie::insert(const std::string& text, std::int32_t id) {
    NameTrie* node = this;
    // Longer texts are cut, so that no walk of the trie recurses deeper than kMaxDepth.
    for (char c : text.substr(0, kMaxDepth - 1)) {
        node->passCount_ = saturatingAdd(node->passCount_, 1);
        std::unique_ptr<NameTrie>& child = node->children_[static_cast<signed char>(c)];
        if (!child) child = std::make_unique<NameTrie>();
        node = child.get();
    }
    node->passCount_ = saturatingAdd(node->passCount_, 1);
    node->ids_.push_back(id);
}

const NameTrie* NameTrie::find(const std::string& text) const {
    const NameTrie* node = this;
    for (char c : text) {
        const auto found = node->children_.find(static_cast<signed char>(c));
        if (found == node->children_.end()) return nullptr;
        node = found->second.get();
    }
    return node;
}

bool NameTrie::contains(const std::string& text) const {
    const NameTrie* node = find(text);
    return node && !node->ids_.empty();
}

std::vector<std::int32_t> NameTrie::findPrefix(const std::string& prefix, std::int32_t limit) const {
    const NameTrie* node = find(prefix);
    if (!node) return {};
    if (limit < node->passCount_) return node->ids_;
    return node->getAllIds();
}

std::vector<std::int32_t> NameTrie::getAllIds() const {
    std::vector<std::int32_t> out;
    appendAllIds(out);
    return out;
}

void NameTrie::appendAllIds(std::vector<std::int32_t>& out) const {
    out.insert(out.end(), ids_.begin(), ids_.end());
    for (const auto& child : children_) child.second->appendAllIds(out);
}

std::vector<std::string> NameTrie::getAllKeys(const std::string& prefix) const {
    std::vector<std::string> out;
    std::string text = prefix;
    appendAllKeys(text, out);
    return out;
}

void NameTrie::appendAllKeys(std::string& prefix, std::vector<std::string>& out) const {
    if (!ids_.empty()) out.push_back(prefix);
    for (const auto& child : children_) {
        prefix.push_back(static_cast<char>(child.first));
        child.second->appendAllKeys(prefix, out);
        prefix.pop_back();
    }
}

bool NameTrie::removeId(std::int32_t id) {
    ids_.erase(std::remove(ids_.begin(), ids_.end(), id), ids_.end());
    for (auto it = children_.begin(); it != children_.end();) {
        if (it->second->removeId(id))
            it = children_.erase(it);
        else
            ++it;
    }
    return ids_.empty() && children_.empty();
}

void NameTrie::destroy() {
    children_.clear();
}

std::vector<char> toCharList(const std::string& text) {
    return std::vector<char>(text.begin(), text.end());
}

}  // namespace altivue
