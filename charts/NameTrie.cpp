#include "charts/NameTrie.h"

#include "charts/DataFile.h"
#include "charts/IIndexCorrectionCallback.h"
#include "core/ByteStream.h"
#include "core/Logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace altivue {

namespace {

// The fewest bytes a child takes: its character, child count, pass count and id count.
constexpr std::size_t kMinChildBytes = 13;
constexpr std::size_t kIdBytes = 4;
// Files kept open for a later merge; beyond this many, files are merged at once.
constexpr std::size_t kMaxPendingFiles = 64;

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

NameTrie::NameTrie() : nodes_(1) {}

NameTrie::~NameTrie() {
    for (const PendingStep& step : pending_)
        if (step.fd >= 0) ::close(step.fd);
}

// The trie's content is the same before and after: a const use may carry out what is pending.
void NameTrie::settle() const {
    if (!pending_.empty()) const_cast<NameTrie*>(this)->settleSteps();
}

void NameTrie::settleSteps() {
    std::vector<PendingStep> steps;
    steps.swap(pending_);
    for (const PendingStep& step : steps) {
        if (step.fd < 0) {
            insert(step.text, step.id);
            continue;
        }
        bool whole = false;
        {
            const DataFile file(step.fd);
            ByteReader in(file.data(), file.size());
            whole = file.isOpen() && load(in, step.callback);
        }
        ::close(step.fd);
        if (!whole) logMessage("Names file " + step.text + " was changed since it was checked\n", 3, 0);
    }
}

std::int32_t NameTrie::getPassCount() const {
    settle();
    return nodes_[kRoot].passCount;
}

namespace {

// The walk of measure(): with a check, also every id and, where an entry is sampled, the node's text.
bool walkNames(ByteReader& in, std::size_t& nodes, std::size_t& ids, const NameFileCheck* check, bool& disagrees) {
    // The path from the root: each node's children still to come and its character (the text is built from it
    // only for the few entries sampled).
    struct Step {
        std::int32_t childrenLeft;
        char character;
    };
    std::vector<Step> path;
    // Entries are sampled where the walk passes evenly spaced positions of the file.
    const std::size_t spacing = check && check->samples ? std::max<std::size_t>(in.remaining() / check->samples, 1) : 0;
    std::size_t nextSample = in.position();
    std::size_t sampled = 0;
    std::int32_t count = 0;
    if (!readChildCount(in, count)) return false;
    path.push_back({count, 0});
    while (!path.empty()) {
        if (path.back().childrenLeft > 0) {
            --path.back().childrenLeft;
            const auto c = static_cast<char>(in.u8());
            if (!in.ok() || !readChildCount(in, count)) return false;
            ++nodes;
            path.push_back({count, c});
            continue;
        }
        in.s32();
        const std::int32_t idCount = in.s32();
        if (!in.ok() || idCount < 0 || static_cast<std::size_t>(idCount) > in.remaining() / kIdBytes) return false;
        ids += static_cast<std::size_t>(idCount);
        if (!check) {
            in.skip(static_cast<std::size_t>(idCount) * kIdBytes);
        } else if (idCount > 0) {
            const bool sample = spacing && sampled < check->samples && in.position() >= nextSample;
            ByteReader first = in;
            for (std::int32_t i = 0; i < idCount; ++i)
                if (check->idCount >= 0 && in.s32() >= check->idCount) disagrees = true;
            if (check->idCount < 0) in.skip(static_cast<std::size_t>(idCount) * kIdBytes);
            if (sample && !disagrees && check->agrees) {
                std::string text;
                for (std::size_t i = 1; i < path.size(); ++i) text.push_back(path[i].character);
                if (!check->agrees(text, first.s32())) disagrees = true;
            }
            if (sample) {
                ++sampled;
                nextSample = in.position() + spacing;
            }
        }
        path.pop_back();
    }
    return true;
}

}  // namespace

bool NameTrie::measure(ByteReader& in, std::size_t& nodes, std::size_t& ids) {
    bool disagrees = false;
    return walkNames(in, nodes, ids, nullptr, disagrees);
}

bool NameTrie::measure(ByteReader& in, std::size_t& nodes, std::size_t& ids, const NameFileCheck& check,
                       bool& disagrees) {
    disagrees = false;
    return walkNames(in, nodes, ids, &check, disagrees);
}

NameTrie::NodeId NameTrie::newNode(signed char character) {
    NodeId id;
    if (!freeNodes_.empty()) {
        id = freeNodes_.back();
        freeNodes_.pop_back();
        nodes_[id] = Node();
    } else {
        id = static_cast<NodeId>(nodes_.size());
        nodes_.emplace_back();
    }
    nodes_[id].character = character;
    return id;
}

void NameTrie::addId(NodeId node, std::int32_t id) {
    std::uint32_t entry;
    if (!freeIds_.empty()) {
        entry = freeIds_.back();
        freeIds_.pop_back();
        ids_[entry] = {id, kNone};
    } else {
        entry = static_cast<std::uint32_t>(ids_.size());
        ids_.push_back({id, kNone});
    }
    Node& n = nodes_[node];
    if (n.lastId == kNone)
        n.firstId = entry;
    else
        ids_[n.lastId].next = entry;
    n.lastId = entry;
}

void NameTrie::appendIds(NodeId node, std::vector<std::int32_t>& out) const {
    for (std::uint32_t entry = nodes_[node].firstId; entry != kNone; entry = ids_[entry].next)
        out.push_back(ids_[entry].id);
}

void NameTrie::removeIds(NodeId node, std::int32_t id) {
    Node& n = nodes_[node];
    std::uint32_t previous = kNone;
    for (std::uint32_t entry = n.firstId; entry != kNone;) {
        const std::uint32_t next = ids_[entry].next;
        if (ids_[entry].id == id) {
            if (previous == kNone)
                n.firstId = next;
            else
                ids_[previous].next = next;
            freeIds_.push_back(entry);
        } else {
            previous = entry;
        }
        entry = next;
    }
    n.lastId = previous;
}

std::vector<std::int32_t> NameTrie::getIds() const {
    settle();
    std::vector<std::int32_t> out;
    appendIds(kRoot, out);
    return out;
}

NameTrie::NodeId NameTrie::child(NodeId parent, signed char character) {
    // The sibling list stays ordered: find the child or the place where it goes.
    NodeId previous = kNone;
    NodeId current = nodes_[parent].firstChild;
    while (current != kNone && nodes_[current].character < character) {
        previous = current;
        current = nodes_[current].nextSibling;
    }
    if (current != kNone && nodes_[current].character == character) return current;
    const NodeId made = newNode(character);
    nodes_[made].nextSibling = current;
    if (previous == kNone)
        nodes_[parent].firstChild = made;
    else
        nodes_[previous].nextSibling = made;
    return made;
}

bool NameTrie::load(ByteReader& in, IIndexCorrectionCallback* callback) {
    // An explicit stack instead of recursion: a name of any length loads without exhausting the call stack.
    struct Frame {
        NodeId node;
        std::int32_t childrenLeft;
    };
    settle();
    // Room for all nodes and ids of the bytes at once.
    std::size_t nodeCount = 0;
    std::size_t idCount = 0;
    ByteReader probe = in;
    measure(probe, nodeCount, idCount);
    nodes_.reserve(nodes_.size() + nodeCount);
    ids_.reserve(ids_.size() + idCount);
    prefaultSpare(nodes_);
    prefaultSpare(ids_);
    std::vector<Frame> stack;
    std::int32_t count = 0;
    if (!readChildCount(in, count)) return false;
    stack.push_back({kRoot, count});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.childrenLeft > 0) {
            --frame.childrenLeft;
            const auto c = static_cast<signed char>(in.u8());
            if (!in.ok() || !readChildCount(in, count)) return false;
            const NodeId made = child(frame.node, c);
            stack.push_back({made, count});
            continue;
        }
        const NodeId node = frame.node;
        const std::int32_t passes = in.s32();
        const std::int32_t idCount = in.s32();
        if (!in.ok() || idCount < 0 || static_cast<std::size_t>(idCount) > in.remaining() / kIdBytes) return false;
        nodes_[node].passCount = saturatingAdd(nodes_[node].passCount, passes);
        for (std::int32_t i = 0; i < idCount; ++i) {
            std::int32_t id = in.s32();
            if (callback) callback->correctIndex(id, id);
            addId(node, id);
        }
        stack.pop_back();
    }
    return true;
}

bool NameTrie::loadFile(const std::string& path, IIndexCorrectionCallback* callback, int* openError,
                        const NameFileCheck* check, bool* disagrees) {
    if (openError) *openError = 0;
    if (disagrees) *disagrees = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (openError) *openError = errno;
        return false;
    }
    bool kept = false;
    bool whole = false;
    {
        const DataFile file(fd);
        if (openError) *openError = file.error();
        ByteReader in(file.data(), file.size());
        std::size_t nodes = 0;
        std::size_t ids = 0;
        bool foreign = false;
        const bool measured =
            file.isOpen() && (check ? measure(in, nodes, ids, *check, foreign) : measure(in, nodes, ids));
        if (foreign) {
            // Names of another set would lead to elements without them: none is taken.
            if (disagrees) *disagrees = true;
        } else if (measured && pending_.size() < kMaxPendingFiles) {
            // Bytes after the root's tree are damage too: the file is not the one that was written.
            pending_.push_back({fd, callback, path, 0});
            kept = true;
            whole = in.atEnd();
        } else if (file.isOpen()) {
            ByteReader all(file.data(), file.size());
            whole = load(all, callback) && all.atEnd();
        }
    }
    if (!kept) ::close(fd);
    return whole;
}

void NameTrie::insert(const std::string& text, std::int32_t id) {
    if (!pending_.empty()) {
        pending_.push_back({-1, nullptr, text, id});
        return;
    }
    NodeId node = kRoot;
    for (char c : text) {
        nodes_[node].passCount = saturatingAdd(nodes_[node].passCount, 1);
        node = child(node, static_cast<signed char>(c));
    }
    nodes_[node].passCount = saturatingAdd(nodes_[node].passCount, 1);
    addId(node, id);
}

NameTrie::NodeId NameTrie::find(const std::string& text) const {
    settle();
    NodeId node = kRoot;
    for (char c : text) {
        const auto wanted = static_cast<signed char>(c);
        NodeId current = nodes_[node].firstChild;
        while (current != kNone && nodes_[current].character < wanted) current = nodes_[current].nextSibling;
        if (current == kNone || nodes_[current].character != wanted) return kNone;
        node = current;
    }
    return node;
}

bool NameTrie::contains(const std::string& text) const {
    const NodeId node = find(text);
    return node != kNone && hasIds(node);
}

std::vector<std::int32_t> NameTrie::findPrefix(const std::string& prefix, std::int32_t limit) const {
    const NodeId node = find(prefix);
    if (node == kNone) return {};
    std::vector<std::int32_t> out;
    if (limit < nodes_[node].passCount)
        appendIds(node, out);
    else
        appendAllIds(node, out);
    return out;
}

std::vector<std::int32_t> NameTrie::getAllIds() const {
    settle();
    std::vector<std::int32_t> out;
    appendAllIds(kRoot, out);
    return out;
}

// The walks below keep their path on the heap: a node's ids, then its children's subtrees in order.

void NameTrie::appendAllIds(NodeId from, std::vector<std::int32_t>& out) const {
    std::vector<NodeId> path{from};
    appendIds(from, out);
    NodeId next = nodes_[from].firstChild;
    while (!path.empty()) {
        if (next == kNone) {
            // The subtree of the path's last node is done: go on with its next sibling.
            const NodeId done = path.back();
            path.pop_back();
            if (!path.empty()) next = nodes_[done].nextSibling;
            continue;
        }
        appendIds(next, out);
        path.push_back(next);
        next = nodes_[next].firstChild;
    }
}

std::vector<std::string> NameTrie::getAllKeys(const std::string& prefix) const {
    settle();
    std::vector<std::string> out;
    std::string text = prefix;
    std::vector<NodeId> path{kRoot};
    if (hasIds(kRoot)) out.push_back(text);
    NodeId next = nodes_[kRoot].firstChild;
    while (!path.empty()) {
        if (next == kNone) {
            const NodeId done = path.back();
            path.pop_back();
            if (!path.empty()) {
                text.pop_back();
                next = nodes_[done].nextSibling;
            }
            continue;
        }
        text.push_back(static_cast<char>(nodes_[next].character));
        if (hasIds(next)) out.push_back(text);
        path.push_back(next);
        next = nodes_[next].firstChild;
    }
    return out;
}

bool NameTrie::removeId(std::int32_t id) {
    // Post-order: a child is unlinked when, after its own subtree, it holds neither ids nor children. Each
    // path entry is a node and the link that points to it (its parent's first child or its left sibling's
    // next sibling).
    struct Entry {
        NodeId node;
        NodeId* link;
    };
    settle();
    removeIds(kRoot, id);
    std::vector<Entry> path{{kRoot, nullptr}};
    NodeId* nextLink = &nodes_[kRoot].firstChild;
    while (!path.empty()) {
        if (*nextLink == kNone) {
            const Entry done = path.back();
            path.pop_back();
            if (path.empty()) break;
            Node& node = nodes_[done.node];
            if (!hasIds(done.node) && node.firstChild == kNone) {
                *done.link = node.nextSibling;
                freeNodes_.push_back(done.node);
                nextLink = done.link;
            } else {
                nextLink = &node.nextSibling;
            }
            continue;
        }
        const NodeId node = *nextLink;
        removeIds(node, id);
        path.push_back({node, nextLink});
        nextLink = &nodes_[node].firstChild;
    }
    return !hasIds(kRoot) && nodes_[kRoot].firstChild == kNone;
}

void NameTrie::destroy() {
    settle();
    std::vector<std::int32_t> rootIds;
    appendIds(kRoot, rootIds);
    Node root = nodes_[kRoot];
    root.firstChild = kNone;
    root.firstId = root.lastId = kNone;
    nodes_.assign(1, root);
    freeNodes_.clear();
    ids_.clear();
    freeIds_.clear();
    for (std::int32_t id : rootIds) addId(kRoot, id);
}

std::vector<char> toCharList(const std::string& text) {
    return std::vector<char>(text.begin(), text.end());
}

}  // namespace altivue
