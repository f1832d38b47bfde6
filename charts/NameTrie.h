#pragma once
// A character trie from texts to lists of integer ids: the names of chart elements, and the tile cells of
// background sets. Texts are walked byte by byte without case folding.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace altivue {

class ByteReader;
class IIndexCorrectionCallback;

// What a names file must agree with before it is taken: the ids are local indices of the set's elements, and
// a few entries spread over the file are shown to the caller, which compares them with the elements they name.
struct NameFileCheck {
    // Ids of the set's elements run from 0 to idCount - 1 (negative ids name custom elements and are kept as
    // they are); below 0: not checked.
    std::int32_t idCount = -1;
    std::size_t samples = 0;  // entries handed to agrees, at most
    std::function<bool(const std::string& text, std::int32_t id)> agrees;
};

class NameTrie {
public:
    NameTrie();
    ~NameTrie();
    NameTrie(const NameTrie&) = delete;
    NameTrie& operator=(const NameTrie&) = delete;

    // Merges a node in the Names.dat form into this one; the callback turns stored ids into global ones.
    // False when the bytes are damaged; what was read before the damage stays.
    bool load(ByteReader& in, IIndexCorrectionCallback* callback);
    // Loads a Names.dat file; false when it does not open or is damaged. A whole file is only checked here
    // and merged when the trie is first used; it stays open till then, so a file replaced meanwhile is read
    // as it was. The callback must live until then. When the file cannot be read, openError (if given) is
    // set to the errno value that says why; otherwise to 0. With a check, a file that fails it is not taken at
    // all and disagrees (if given) is set.
    bool loadFile(const std::string& path, IIndexCorrectionCallback* callback, int* openError = nullptr,
                  const NameFileCheck* check = nullptr, bool* disagrees = nullptr);
    // Walks a node in the Names.dat form without building it: false exactly where load() finds the bytes
    // damaged. Adds the nodes below the node and the ids passed to the counts.
    static bool measure(ByteReader& in, std::size_t& nodes, std::size_t& ids);
    // measure() that also checks the ids and the sampled entries; false in disagrees when they fail it.
    static bool measure(ByteReader& in, std::size_t& nodes, std::size_t& ids, const NameFileCheck& check,
                        bool& disagrees);

    void insert(const std::string& text, std::int32_t id);
    bool contains(const std::string& text) const;
    // Everything under the prefix when no more than `limit` insertions passed its node, otherwise only
    // the ids of the text equal to the prefix.
    std::vector<std::int32_t> findPrefix(const std::string& prefix, std::int32_t limit) const;
    std::vector<std::int32_t> getAllIds() const;
    std::vector<std::string> getAllKeys(const std::string& prefix) const;
    // Removes every occurrence of the id; true when the trie is left without ids and children.
    bool removeId(std::int32_t id);
    // Deletes all texts; pass counts and ids of the empty text stay.
    void destroy();

    std::int32_t getPassCount() const;
    // The ids of the empty text.
    std::vector<std::int32_t> getIds() const;

private:
    // The nodes live in one pool and name each other by position, so that no walk recurses and no node is
    // allocated on its own, whatever the names' length and number. Children form a list ordered by the byte
    // as a signed char, as the stored names expect; a node's ids form a list in a second pool, in insertion
    // order.
    using NodeId = std::uint32_t;
    static constexpr NodeId kNone = 0xffffffffu;
    static constexpr NodeId kRoot = 0;
    struct Node {
        std::int32_t passCount = 0;
        NodeId firstChild = kNone;
        NodeId nextSibling = kNone;
        std::uint32_t firstId = kNone;
        std::uint32_t lastId = kNone;
        signed char character = 0;
    };
    struct IdEntry {
        std::int32_t id;
        std::uint32_t next;
    };

    // A file checked but not merged yet, or (fd < 0) an insertion made after it.
    struct PendingStep {
        int fd;
        IIndexCorrectionCallback* callback;
        std::string text;  // the file's path, or the inserted text
        std::int32_t id;
    };

    // Carries out the pending steps in order. Every use of the trie starts with it.
    void settle() const;
    void settleSteps();
    NodeId find(const std::string& text) const;
    // The child of the character, made when missing.
    NodeId child(NodeId parent, signed char character);
    NodeId newNode(signed char character);
    void addId(NodeId node, std::int32_t id);
    void appendIds(NodeId node, std::vector<std::int32_t>& out) const;
    void removeIds(NodeId node, std::int32_t id);
    bool hasIds(NodeId node) const { return nodes_[node].firstId != kNone; }
    void appendAllIds(NodeId from, std::vector<std::int32_t>& out) const;

    std::vector<Node> nodes_;
    std::vector<NodeId> freeNodes_;  // nodes unlinked by removeId, for reuse
    std::vector<IdEntry> ids_;
    std::vector<std::uint32_t> freeIds_;  // id entries removed by removeId, for reuse
    std::vector<PendingStep> pending_;
};

// The text's bytes, the path of the text through the trie.
std::vector<char> toCharList(const std::string& text);

}  // namespace altivue
