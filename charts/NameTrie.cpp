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
    // An explicit stack instead of recursion: a name of any length loads without exhausting the call stack.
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
            if (!in.ok() || !readChildCount(in, count)) return false;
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
    for (char c : text) {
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

// The walks below keep their path on the heap, so that a name of any length cannot exhaust the call stack.

void NameTrie::appendAllIds(std::vector<std::int32_t>& out) const {
    std::vector<std::pair<const NameTrie*, Children::const_iterator>> path;
    out.insert(out.end(), ids_.begin(), ids_.end());
    path.emplace_back(this, children_.begin());
    while (!path.empty()) {
        auto& [node, next] = path.back();
        if (next == node->children_.end()) {
            path.pop_back();
            continue;
        }
        const NameTrie* child = (next++)->second.get();
        out.insert(out.end(), child->ids_.begin(), child->ids_.end());
        path.emplace_back(child, child->children_.begin());
    }
}

std::vector<std::string> NameTrie::getAllKeys(const std::string& prefix) const {
    std::vector<std::string> out;
    std::string text = prefix;
    appendAllKeys(text, out);
    return out;
}

void NameTrie::appendAllKeys(std::string& prefix, std::vector<std::string>& out) const {
    std::vector<std::pair<const NameTrie*, Children::const_iterator>> path;
    if (!ids_.empty()) out.push_back(prefix);
    path.emplace_back(this, children_.begin());
    while (!path.empty()) {
        auto& [node, next] = path.back();
        if (next == node->children_.end()) {
            path.pop_back();
            if (!path.empty()) prefix.pop_back();
            continue;
        }
        prefix.push_back(static_cast<char>(next->first));
        const NameTrie* child = (next++)->second.get();
        if (!child->ids_.empty()) out.push_back(prefix);
        path.emplace_back(child, child->children_.begin());
    }
}

bool NameTrie::removeId(std::int32_t id) {
    // Post-order: a child is asked whether it became empty after its own children were visited.
    std::vector<std::pair<NameTrie*, Children::iterator>> path;
    ids_.erase(std::remove(ids_.begin(), ids_.end(), id), ids_.end());
    path.emplace_back(this, children_.begin());
    while (!path.empty()) {
        auto& [node, next] = path.back();
        if (next == node->children_.end()) {
            path.pop_back();
            if (path.empty()) break;
            auto& [parent, visited] = path.back();
            NameTrie* child = visited->second.get();
            if (child->ids_.empty() && child->children_.empty())
                visited = parent->children_.erase(visited);
            else
                ++visited;
            continue;
        }
        NameTrie* child = next->second.get();
        child->ids_.erase(std::remove(child->ids_.begin(), child->ids_.end(), id), child->ids_.end());
        path.emplace_back(child, child->children_.begin());
    }
    return ids_.empty() && children_.empty();
}

void NameTrie::destroy() {
    // Children are taken apart one level at a time, so no destructor recurses into a long chain.
    std::vector<std::unique_ptr<NameTrie>> pending;
    for (auto& child : children_) pending.push_back(std::move(child.second));
    children_.clear();
    while (!pending.empty()) {
        std::unique_ptr<NameTrie> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->children_) pending.push_back(std::move(child.second));
        node->children_.clear();
    }
}

std::vector<char> toCharList(const std::string& text) {
    return std::vector<char>(text.begin(), text.end());
}

}  // namespace altivue
