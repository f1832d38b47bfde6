#pragma once
// A character trie from texts to lists of integer ids: the names of chart elements, and the tile cells of
// background sets. Texts are walked byte by byte without case folding.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace altivue {

class ByteReader;
class IIndexCorrectionCallback;

class NameTrie {
public:
    NameTrie() = default;
    NameTrie(const NameTrie&) = delete;
    NameTrie& operator=(const NameTrie&) = delete;
    ~NameTrie();

    // Merges a node in the Names.dat form into this one; the callback turns stored ids into global ones.
    // False when the bytes are damaged; what was read before the damage stays.
    bool load(ByteReader& in, IIndexCorrectionCallback* callback);
    // Loads a Names.dat file; false when it does not open or is damaged.
    bool loadFile(const std::string& path, IIndexCorrectionCallback* callback);

    void insert(const std::string& text, std::int32_t id);
    bool contains(const std::string& text) const;
    // Everything under the prefix when no more than `limit` insertions passed its node, otherwise only
    // the ids of the text equal to the prefix.
    std::vector<std::int32_t> findPrefix(const std::string& prefix, std::int32_t limit) const;
    std::vector<std::int32_t> getAllIds() const;
    std::vector<std::string> getAllKeys(const std::string& prefix) const;
    // Removes every occurrence of the id; true when this node is left without ids and children.
    bool removeId(std::int32_t id);
    // Deletes all children; also run by the destructor. No operation recurses, whatever the names' length.
    void destroy();

    std::int32_t getPassCount() const { return passCount_; }
    const std::vector<std::int32_t>& getIds() const { return ids_; }

private:
    // Ordered by the byte as a signed char, as the stored names expect.
    using Children = std::map<signed char, std::unique_ptr<NameTrie>>;

    const NameTrie* find(const std::string& text) const;
    void appendAllIds(std::vector<std::int32_t>& out) const;
    void appendAllKeys(std::string& prefix, std::vector<std::string>& out) const;

    Children children_;
    std::int32_t passCount_ = 0;
    std::vector<std::int32_t> ids_;
};

// The text's bytes, the path of the text through the trie.
std::vector<char> toCharList(const std::string& text);

}  // namespace altivue
