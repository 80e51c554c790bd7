// dry_run_platform.cpp -- the Platform* services for the kelvane tool: native, or a dry run kept in memory
//
// The overlay is a graph of nodes, one per directory entry the run has looked
// at, all owned by the overlay until the run ends (a node dropped from the
// tree stays valid for whoever still points at it). A node backed by the real
// tree (`real` is set) lists and probes its children there through the native
// services; what the run changed is held in the node: children made or moved
// in (`children`), and names deleted or moved away (`gone`). A moved entry
// keeps its `real` origin, so what is below it still reads from where it is
// on disk, and it keeps its identity. A real directory is one node however it
// is reached: a second path to it (a link, a link to an ancestor) leads
// through (`through`) to the node first met for its identity, so a change
// made by one path is seen by every other and no walk grows with links.
// Identity is the real layer's answer (volume, index, link count), never the
// path text: an entry the run made is a new file of its own, a moved one
// stays itself, and a hard link's names share one identity.
//
// A new service of platform.h that reads or changes the disk gets one Overlay
// member and one member of OverlaidServices at the end of this file; any other
// is inherited native.
#include "dry_run_platform.h"

#include <errno.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/forwarding.h"
#include "text/name_pattern.h"
#include "text/name_rules.h"

namespace kelvane {
namespace cli {
namespace {

struct Node {
    uint32_t attributes = ATTRIBUTE_DIRECTORY;
    std::string real;        // where this entry is on disk, when it is one that exists there
    Node *parent = nullptr;  // the directory (its contents' node) that holds the entry now
    Node *through = nullptr; // for a directory reached another way: the node that holds its contents
    std::map<std::string, Node *> children;        // by Key()
    std::map<std::string, std::string> names;      // Key() to the name as written
    std::set<std::string> gone;                    // by Key()
    FileFacts facts = {};  // a copy's size and time, which it takes from its source
    bool madeByCopy = false;
    uint64_t madeIndex = 0;  // the identity's index of an entry the run made, once asked
    bool IsDirectory() const { return (attributes & ATTRIBUTE_DIRECTORY) != 0; }
    bool IsLink() const { return (attributes & ATTRIBUTE_REPARSE_POINT) != 0; }
};

// Why the overlay refuses a step: the text of its plan line and the Windows
// code the build's own services give for the same refusal.
struct Refusal {
    const char *why;
    uint32_t cause;
};

// The codes both layers give: a taken name, a missing directory on the way, a copy onto its own source.
const uint32_t NAME_TAKEN = CAUSE_FILE_EXISTS;
const uint32_t NO_DIRECTORY = CAUSE_PATH_NOT_FOUND;
const uint32_t INTO_ITSELF = CAUSE_SHARING_VIOLATION;

const Refusal NO_PARENT = {"its parent directory does not exist", NO_DIRECTORY};
const Refusal NO_TARGET_DIRECTORY = {"the target's directory does not exist", NO_DIRECTORY};
const Refusal NAME_EXISTS = {"the name exists", NAME_TAKEN};
const Refusal TARGET_EXISTS = {"the target exists", NAME_TAKEN};
const Refusal COPY_TARGET_EXISTS = {"the target exists", CAUSE_FILE_EXISTS};
const Refusal NO_SOURCE = {"the source does not exist", CAUSE_FILE_NOT_FOUND};
const Refusal SOURCE_NOT_FILE = {"the source is not a file", CAUSE_ACCESS_DENIED};
const Refusal SOURCE_NOT_PLAIN = {"the source is not a plain file", CAUSE_ACCESS_DENIED};
const Refusal TARGET_IS_DIRECTORY = {"the target is a directory", CAUSE_ACCESS_DENIED};
const Refusal TARGET_READ_ONLY = {"the target is read-only", CAUSE_ACCESS_DENIED};
const Refusal TARGET_IS_SOURCE = {"the target is the source itself", CAUSE_SHARING_VIOLATION};
const Refusal TARGET_UNKNOWN = {"the target's identity is unknown", CAUSE_ACCESS_DENIED};
const Refusal TARGET_INSIDE = {"the target is inside the source", INTO_ITSELF};
const Refusal NOT_A_FILE = {"it is not a file", CAUSE_FILE_NOT_FOUND};
const Refusal READ_ONLY = {"it is read-only", CAUSE_ACCESS_DENIED};
const Refusal NOT_A_DIRECTORY = {"it is not a directory", CAUSE_DIRECTORY};
const Refusal NOT_EMPTY = {"it is not empty", CAUSE_DIR_NOT_EMPTY};

// Names compare as the system compares them: without regard to ASCII case on Windows, exactly elsewhere.
std::string Key(const std::string &name) {
    std::string key(name);
#if defined(_WIN32)
    for (char &c : key) c = UpperAscii(c);
#endif
    return key;
}

std::string Join(const std::string &directory, const std::string &name) {
    if (!directory.empty() && directory.back() == '\\') return directory + name;
    return directory + "\\" + name;
}

// Whether a listed name can be looked up as an entry of its directory: an
// empty name (one the layer could not describe), or one holding a separator
// or a wildcard (a name no path text can hold), is delivered as listed.
bool NamesAnEntry(const std::string &name) {
    if (name.empty() || IsDotsName(name.c_str())) return false;
    for (char c : name) {
        if (IsPathSeparator(c) || c == '*' || c == '?') return false;
    }
    return true;
}

bool SameIdentity(const FileIdentity &a, const FileIdentity &b) { return a.volume == b.volume && a.index == b.index; }

struct Listing {
    std::vector<FindRecord> records;
    size_t next = 0;
};

// A path split into its parent directory's node (its contents) and its last
// name; a null parent when a directory above is missing or no directory
// (`cause` tells which), or cannot be read (`failed`, with the cause the real layer gave).
struct Place {
    Node *parent;
    std::string name;
    bool failed;
    uint32_t cause;
};

// How two entries met by a rename are related, as the real layer tells.
enum class Relation { SameEntry, SecondLink, Different, Unknown };

class Overlay {
public:
    explicit Overlay(FILE *steps) : steps_(steps) {}

    // A listing as the real layer gives it (`namesOnly` as its names-only
    // listing), with what the run changed: its own word for each entry it
    // knows, its gone names passed over, its new names added.
    FindHandle FindFirst(const char *pattern, FindRecord *record, bool namesOnly) {
        Place place = Locate(pattern);
        Node *directory = place.parent;
        if (directory == nullptr) {
            if (place.failed) return KELVANE_FAILED_FIND_HANDLE;
            return Missing(KELVANE_INVALID_FIND_HANDLE, CAUSE_PATH_NOT_FOUND);
        }
        std::unique_ptr<Listing> listing(new Listing);
        std::set<std::string> listed;
        if (!directory->real.empty()) {
            FindRecord found;
            const std::string real = Join(directory->real, place.name);
            FindHandle handle = namesOnly ? native::FindFirstNames(real.c_str(), &found) : native::FindFirst(real.c_str(), &found);
            if (handle == KELVANE_FAILED_FIND_HANDLE) return Failed(handle);
            if (handle != KELVANE_INVALID_FIND_HANDLE) {
                int next = 0;
                do {
                    std::string name = found.name;
                    if (NamesAnEntry(name)) {
                        const std::string key = Key(name);
                        listed.insert(key);
                        if (directory->gone.count(key) != 0 && directory->children.count(key) == 0) continue;
                        // An entry gone from disk since the listing was read is passed over, as the
                        // layer does; one that cannot be looked up goes as the layer listed it.
                        Node *child = Child(directory, name);
                        if (child != nullptr) {
                            found.attributes = child->attributes;
                        } else if (!last_.failed) {
                            continue;
                        }
                    }
                    listing->records.push_back(found);
                } while ((next = native::FindNext(handle, &found)) > 0);
                native::FindClose(handle);
                if (next < 0) return Failed(KELVANE_FAILED_FIND_HANDLE);
            }
        } else {
            for (const char *dots : {".", ".."}) {
                if (MatchesPattern(dots, place.name.c_str())) listing->records.push_back(Record(dots, ATTRIBUTE_DIRECTORY));
            }
        }
        for (auto &child : directory->children) {
            const std::string &name = directory->names[child.first];
            if (listed.count(child.first) == 0 && MatchesPattern(name.c_str(), place.name.c_str())) {
                listing->records.push_back(Record(name, child.second->attributes));
            }
        }
        if (listing->records.empty()) return Missing(KELVANE_INVALID_FIND_HANDLE, CAUSE_FILE_NOT_FOUND);
        *record = listing->records[0];
        listing->next = 1;
        return reinterpret_cast<FindHandle>(listing.release());
    }

    int FindNext(FindHandle handle, FindRecord *record) {
        Listing *listing = reinterpret_cast<Listing *>(handle);
        if (listing->next >= listing->records.size()) return Missing(0, CAUSE_FILE_NOT_FOUND);
        *record = listing->records[listing->next++];
        return 1;
    }

    void FindClose(FindHandle handle) { delete reinterpret_cast<Listing *>(handle); }

    uint32_t GetAttributes(const char *path) {
        Node *node = Find(path);
        return node == nullptr ? INVALID_ATTRIBUTES : node->attributes;
    }

    int SetAttributes(const char *path, uint32_t attributes) {
        Node *node = Find(path);
        if (node == nullptr) return 0;
        node->attributes = (attributes & ~ATTRIBUTE_DIRECTORY) | (node->attributes & ATTRIBUTE_DIRECTORY);
        return 1;
    }

    int CreateDirectory(const char *path) {
        Place place = Locate(path);
        if (place.parent == nullptr) return place.failed ? 0 : Refuse("make directory", path, "", Because(NO_PARENT, place));
        if (place.name.empty() || Child(place.parent, place.name) != nullptr) return Refuse("make directory", path, "", NAME_EXISTS);
        Node *made = Attach(place, NewNode());
        made->attributes = ATTRIBUTE_DIRECTORY;
        return Step("make directory", path);
    }

    int MoveFile(const char *from, const char *to, uint32_t mode) {
        Place source = Locate(from), target = Locate(to);
        Node *moved = source.parent == nullptr ? nullptr : Child(source.parent, source.name);
        const char *what = moved != nullptr && moved->IsDirectory() ? "move directory" : "move";
        if (moved == nullptr) return source.failed ? 0 : Refuse(what, from, to, NO_SOURCE);
        if (target.parent == nullptr) return target.failed ? 0 : Refuse(what, from, to, Because(NO_TARGET_DIRECTORY, target));
        Node *existing = Child(target.parent, target.name);
        if (existing != nullptr) {
            const Relation relation = Relate(moved, source, existing, target);
            if (relation == Relation::SameEntry) return Step(what, from, to);
            if (moved->IsDirectory() || (mode & MOVE_REPLACE_EXISTING) == 0) return Refuse(what, from, to, TARGET_EXISTS);
            if (relation == Relation::Unknown) return Refuse(what, from, to, TARGET_UNKNOWN);
            if (existing->IsDirectory()) return Refuse(what, from, to, TARGET_IS_DIRECTORY);
            if (!existing->IsLink() && (existing->attributes & ATTRIBUTE_READONLY) != 0) return Refuse(what, from, to, TARGET_READ_ONLY);
            if (relation == Relation::SecondLink) {
                // The rename would keep both names; the system leaves only the target's.
                Drop(Detach(source));
                return Step(what, from, to);
            }
        }
        if (IsInside(target.parent, moved)) return Refuse(what, from, to, TARGET_INSIDE);
        if (existing != nullptr) Drop(Detach(target));
        Attach(target, Detach(source));
        return Step(what, from, to);
    }

    int CopyFile(const char *from, const char *to, int failIfExists) {
        Node *source = Find(from);
        if (source == nullptr) return last_.failed ? 0 : Refuse("copy", from, to, NO_SOURCE);
        if (source->IsDirectory()) return Refuse("copy", from, to, SOURCE_NOT_FILE);
        // The source is opened before the target is looked at, as the system does.
        FileFacts facts = {};
#if !defined(_WIN32)
        errno = 0;  // what the layer sets for a source it cannot copy, or nothing
#endif
        if (!FactsOf(source, &facts)) {
            const uint32_t cause = native::LastSystemError();
            return Refuse("copy", from, to, {SOURCE_NOT_PLAIN.why, cause != CAUSE_NONE ? cause : SOURCE_NOT_PLAIN.cause});
        }
        Place target = Locate(to);
        if (target.parent == nullptr) return target.failed ? 0 : Refuse("copy", from, to, Because(NO_TARGET_DIRECTORY, target));
        Node *existing = Child(target.parent, target.name);
        if (existing != nullptr) {
            // POSIX systems refuse any name taken, a directory among them, when the copy may not replace.
#if !defined(_WIN32)
            if (failIfExists != 0) return Refuse("copy", from, to, COPY_TARGET_EXISTS);
#endif
            if (existing->IsDirectory()) return Refuse("copy", from, to, TARGET_IS_DIRECTORY);
            if (failIfExists != 0) return Refuse("copy", from, to, COPY_TARGET_EXISTS);
            // Never a copy onto itself, also through a link or a second name.
            // A link that leads nowhere is replaced; any other target of unknown identity might be the source.
            FileIdentity own, other;
            const bool known = IdentityOf(existing, &other);
            if (known ? !IdentityOf(source, &own) || SameIdentity(own, other) : !existing->IsLink()) {
                return Refuse("copy", from, to, TARGET_IS_SOURCE);
            }
            if (!existing->IsLink() && (existing->attributes & ATTRIBUTE_READONLY) != 0) return Refuse("copy", from, to, TARGET_READ_ONLY);
            Drop(Detach(target));
        }
        Node *copy = Attach(target, NewNode());
        copy->attributes = source->attributes & ~ATTRIBUTE_REPARSE_POINT;
        copy->facts = facts;
        copy->madeByCopy = true;
        return Step("copy", from, to);
    }

    // A copy that takes its source's word with `added` set, as the logic would set it after the copy.
    int CopyFileWithAttributes(const char *from, const char *to, int failIfExists, uint32_t added) {
        const uint32_t word = GetAttributes(from);
        if (word == INVALID_ATTRIBUTES) return last_.failed ? 0 : Refuse("copy", from, to, NO_SOURCE);
        if (CopyFile(from, to, failIfExists) == 0) return 0;
        SetAttributes(to, (word & ~ATTRIBUTE_REPARSE_POINT) | added);
        return 1;
    }

    int GetFileFacts(const char *path, FileFacts *facts) {
        Node *node = Find(path);
        return node != nullptr && FactsOf(node, facts) ? 1 : 0;
    }

    int GetIdentity(const char *path, FileIdentity *identity) {
        Node *node = Find(path);
        return node != nullptr && IdentityOf(node, identity) ? 1 : 0;
    }

    // Nothing on disk changes during a dry run, so a hold keeps nothing open:
    // it answers for the overlay's own directory (one the run made or moved too).
    void *HoldDirectory(const char *path, int followLink, FileIdentity *identity) {
        std::string directory(path);
        while (directory.size() > 1 && IsPathSeparator(directory.back())) directory.pop_back();
        Node *node = Find(directory.c_str());
        if (node == nullptr || !node->IsDirectory()) return nullptr;
        if (followLink == 0 && node->IsLink()) return nullptr;
        if (!IdentityOf(node, identity)) identity->index = 0;
        return node;
    }

    int DeleteFile(const char *path) {
        Place place = Locate(path);
        Node *node = place.parent == nullptr ? nullptr : Child(place.parent, place.name);
        if (node == nullptr) return place.failed || last_.failed ? 0 : Refuse("delete", path, "", NOT_A_FILE);
        if (node->IsDirectory()) return Refuse("delete", path, "", NOT_A_FILE);
        if (!node->IsLink() && (node->attributes & ATTRIBUTE_READONLY) != 0) return Refuse("delete", path, "", READ_ONLY);
        Drop(Detach(place));
        return Step("delete", path);
    }

    int RemoveDirectory(const char *path) {
        Place place = Locate(path);
        Node *node = place.parent == nullptr ? nullptr : Child(place.parent, place.name);
        if (node == nullptr) return place.failed || last_.failed ? 0 : Refuse("remove directory", path, "", NOT_A_DIRECTORY);
        if (!node->IsDirectory()) return Refuse("remove directory", path, "", NOT_A_DIRECTORY);
        if (!IsEmpty(Contents(node))) return Refuse("remove directory", path, "", NOT_EMPTY);
        Detach(place);
        return Step("remove directory", path);
    }

    // The cause of the last failure the overlay decided itself; CAUSE_NONE when it decided none since it was cleared.
    uint32_t OwnCause() const { return ownCause_; }
    void ClearCause() { ownCause_ = CAUSE_NONE; }

private:
    static FindRecord Record(const std::string &name, uint32_t attributes) {
        FindRecord record = {};
        record.attributes = attributes;
        name.copy(record.name, sizeof record.name - 1);
        return record;
    }

    int Step(const char *what, const char *path, const char *to = "") {
        fprintf(steps_, *to != '\0' ? "%s %s -> %s\n" : "%s %s\n", what, path, to);
        return 1;
    }

    int Refuse(const char *what, const char *path, const char *to, const Refusal &refusal) {
        if (*to != '\0') {
            fprintf(steps_, "refused: %s %s -> %s (%s)\n", what, path, to, refusal.why);
        } else {
            fprintf(steps_, "refused: %s %s (%s)\n", what, path, refusal.why);
        }
        ownCause_ = refusal.cause;
        return 0;
    }

    // A refusal for want of the directory a place needs, with the cause its walk met.
    static Refusal Because(const Refusal &refusal, const Place &place) { return Refusal{refusal.why, place.cause}; }

    // A failure the overlay decides without a plan line: an answer of "nothing there".
    template <typename Result>
    Result Missing(Result result, uint32_t cause) {
        ownCause_ = cause;
        return result;
    }

    // A failure a native service reported: its own cause, read at once.
    template <typename Result>
    Result Failed(Result result) {
        ownCause_ = native::LastSystemError();
        if (ownCause_ == CAUSE_NONE) ownCause_ = CAUSE_GEN_FAILURE;
        return result;
    }

    Node *NewNode() {
        nodes_.emplace_back(new Node);
        return nodes_.back().get();
    }

    static Node *Contents(Node *node) { return node->through != nullptr ? node->through : node; }

    // A file's size and time: a copy's own, else the real file's; false for a directory or an unknown file.
    static bool FactsOf(const Node *node, FileFacts *facts) {
        if (node->IsDirectory()) return false;
        if (node->madeByCopy) {
            *facts = node->facts;
            return true;
        }
        return !node->real.empty() && native::GetFileFacts(node->real.c_str(), facts) != 0;
    }

    // A real entry is who the real layer says it is on disk (a moved one stays
    // itself), its link count less the names the run took away; an entry the
    // run made is a new file on the volume of the nearest real directory above it.
    bool IdentityOf(Node *node, FileIdentity *identity) {
        if (!node->real.empty()) {
            if (native::GetIdentity(node->real.c_str(), identity) == 0) return false;
            auto taken = linksTaken_.find(IdentityKey(*identity));
            if (taken != linksTaken_.end()) identity->links -= taken->second;
            return true;
        }
        Node *above = node->parent;
        for (size_t steps = 0; above != nullptr && above->real.empty() && steps < nodes_.size(); ++steps) above = above->parent;
        if (above == nullptr || above->real.empty() || native::GetIdentity(above->real.c_str(), identity) == 0) return false;
        if (node->madeIndex == 0) node->madeIndex = MADE_INDEX + ++made_;
        identity->index = node->madeIndex;
        identity->links = 1;
        return true;
    }

    static std::pair<uint64_t, uint64_t> IdentityKey(const FileIdentity &identity) {
        return std::make_pair(identity.volume, identity.index);
    }

    // An entry the run removed for good: a real file's other hard links count one name less.
    void Drop(Node *node) {
        FileIdentity identity;
        if (node == nullptr || node->IsDirectory() || node->IsLink() || node->real.empty()) return;
        if (native::GetIdentity(node->real.c_str(), &identity) != 0 && identity.index != 0 && identity.links > 1) {
            ++linksTaken_[IdentityKey(identity)];
        }
    }

    // As the real layer relates two names: one entry (the same node, or one
    // file of a single name, or a directory, reached two ways), a second hard
    // link (the same file under a name told apart), two entries, or unknown.
    // A link is an entry of its own, whatever it points to.
    Relation Relate(Node *moved, const Place &source, Node *existing, const Place &target) {
        if (moved == existing) return Relation::SameEntry;
        if (moved->IsLink() || existing->IsLink()) return Relation::Different;
        FileIdentity one, other;
        if (!IdentityOf(moved, &one) || !IdentityOf(existing, &other) || one.index == 0 || other.index == 0) return Relation::Unknown;
        if (!SameIdentity(one, other)) return Relation::Different;
        if (moved->IsDirectory() || one.links <= 1) return Relation::SameEntry;
        if (source.parent != target.parent || source.name != target.name) return Relation::SecondLink;
        return Relation::SameEntry;
    }

    // Whether `directory` is `node`'s own contents or lies below them; the walk up is bounded by the nodes there are.
    bool IsInside(Node *directory, Node *node) {
        Node *contents = Contents(node);
        size_t steps = 0;
        for (Node *above = directory; above != nullptr && steps <= nodes_.size(); above = above->parent, ++steps) {
            if (above == contents || above == node) return true;
        }
        return false;
    }

    // A listing that cannot be read counts as not empty: nothing is removed on its account.
    bool IsEmpty(Node *directory) {
        if (!directory->children.empty()) return false;
        if (directory->real.empty()) return true;
        FindRecord record;
        FindHandle handle = native::FindFirst(Join(directory->real, "*").c_str(), &record);
        if (handle == KELVANE_INVALID_FIND_HANDLE) return true;
        if (handle == KELVANE_FAILED_FIND_HANDLE) return false;
        bool empty = true;
        int next = 0;
        do {
            std::string name = record.name;
            if (!IsDotsName(name.c_str()) && directory->gone.count(Key(name)) == 0) empty = false;
        } while (empty && (next = native::FindNext(handle, &record)) > 0);
        native::FindClose(handle);
        return empty && next == 0;
    }

    // The child of `directory` called `name`, read from the real tree the first
    // time; null when there is none, or it cannot be looked up (`last_.failed`
    // then says so, with the native cause kept). A real directory already met
    // under another path is entered through the node first met for it.
    Node *Child(Node *directory, const std::string &name) {
        directory = Contents(directory);
        last_.failed = false;
        std::string key = Key(name);
        auto found = directory->children.find(key);
        if (found != directory->children.end()) return found->second;
        if (directory->real.empty() || directory->gone.count(key) != 0 || !NamesAnEntry(name)) {
            return Missing<Node *>(nullptr, CAUSE_FILE_NOT_FOUND);
        }
        std::string real = Join(directory->real, name);
        uint32_t attributes = native::GetAttributes(real.c_str());
        if (attributes == INVALID_ATTRIBUTES) {
            const uint32_t cause = native::LastSystemError();
            last_.failed = cause != CAUSE_NONE && cause != CAUSE_FILE_NOT_FOUND && cause != CAUSE_PATH_NOT_FOUND;
            return Missing<Node *>(nullptr, last_.failed ? cause : CAUSE_FILE_NOT_FOUND);
        }
        Node *node = NewNode();
        node->attributes = attributes;
        node->real = real;
        node->parent = directory;
        FileIdentity identity;
        if (node->IsDirectory() && native::GetIdentity(real.c_str(), &identity) != 0 && identity.index != 0) {
            auto first = directories_.emplace(IdentityKey(identity), node).first;
            if (first->second != node) node->through = first->second;
        }
        directory->names[key] = name;
        return directory->children[key] = node;
    }

    Node *Attach(const Place &place, Node *node) {
        std::string key = Key(place.name);
        place.parent->names[key] = place.name;
        node->parent = place.parent;
        return place.parent->children[key] = node;
    }

    Node *Detach(const Place &place) {
        std::string key = Key(place.name);
        Node *node = place.parent->children[key];
        place.parent->children.erase(key);
        place.parent->names.erase(key);
        place.parent->gone.insert(key);
        return node;
    }

    // The parent node of a path and its last name. The walk takes one step per
    // component of the path, whatever links lie on it.
    Place Locate(const char *path) {
        last_ = Place{nullptr, std::string(), false, NO_DIRECTORY};
        std::vector<char> full(PLATFORM_PATH_SIZE);
        uint32_t length = native::GetFullPath(path, full.data(), PLATFORM_PATH_SIZE);
        if (length == 0) {
            last_.failed = true;
            return Failed(last_);
        }
        std::vector<std::string> parts;
        std::string part;
        for (uint32_t i = 0; i < length; ++i) {
            if (IsPathSeparator(full[i])) {
                parts.push_back(part);
                part.clear();
            } else {
                part += full[i];
            }
        }
        parts.push_back(part);
        // A final separator names the directory itself.
        if (parts.size() > 2 && parts.back().empty()) parts.pop_back();
        if (parts.size() < 2) return Missing(last_, CAUSE_PATH_NOT_FOUND);
        // The first part is the root: "C:" on Windows, empty on POSIX systems.
        auto root = roots_.find(Key(parts[0]));
        if (root == roots_.end()) {
            Node *node = NewNode();
            node->real = parts[0] + "\\";
            root = roots_.emplace(Key(parts[0]), node).first;
        }
        Node *directory = root->second;
        for (size_t i = 1; i + 1 < parts.size(); ++i) {
            if (parts[i].empty()) continue;
            Node *next = Child(directory, parts[i]);
            if (next == nullptr || !next->IsDirectory()) {
                last_ = Place{nullptr, parts.back(), last_.failed, next == nullptr ? NO_DIRECTORY : NoDirectoryCause(next)};
                if (!last_.failed) ownCause_ = last_.cause;
                return last_;
            }
            directory = Contents(next);
        }
        last_ = Place{directory, parts.back(), false, CAUSE_NONE};
        return last_;
    }

    // Why a path cannot go on through an entry that is no directory: a link that
    // leads nowhere is a missing directory, anything else is in the way.
    static uint32_t NoDirectoryCause(Node *node) {
        FileIdentity identity;
        if (node->IsLink() && !node->real.empty() && native::GetIdentity(node->real.c_str(), &identity) == 0) return NO_DIRECTORY;
        return CAUSE_PATH_NOT_FOUND;
    }

    // The entry a path names (a directory as its entry, not its contents); null when there is none.
    Node *Find(const char *path) {
        Place place = Locate(path);
        if (place.parent == nullptr) return nullptr;
        if (!place.name.empty()) return Child(place.parent, place.name);
        last_.failed = false;
        return place.parent;
    }

    // Indexes of entries the run made lie above any a file system hands out in practice.
    static const uint64_t MADE_INDEX = 0xFFFF000000000000u;

    FILE *steps_;
    uint64_t made_ = 0;
    uint32_t ownCause_ = CAUSE_NONE;
    Place last_ = {nullptr, std::string(), false, CAUSE_NONE};  // the last walk's end, and whether a lookup failed on it
    std::vector<std::unique_ptr<Node>> nodes_;       // every node of the run, until it ends
    std::map<std::string, Node *> roots_;
    std::map<std::pair<uint64_t, uint64_t>, Node *> directories_;  // each real directory's node, by identity
    std::map<std::pair<uint64_t, uint64_t>, uint32_t> linksTaken_;  // names the run removed, by identity
};

Overlay *overlay = nullptr;

}  // namespace

void BeginDryRun(FILE *steps) {
    EndDryRun();
    overlay = new Overlay(steps);
}

void EndDryRun() {
    delete overlay;
    overlay = nullptr;
}

uint32_t DryRunCause() { return overlay != nullptr ? overlay->OwnCause() : CAUSE_NONE; }

}  // namespace cli

namespace {

using cli::overlay;

// The library's platform services: those that would read or change the disk
// go to the overlay during a dry run and to the native ones otherwise. Paths,
// scratch memory and the clock change nothing on disk: always the native services.
struct OverlaidServices : NativeServices {
    static FindHandle FindFirst(const char *p, FindRecord *r) { return overlay ? overlay->FindFirst(p, r, false) : native::FindFirst(p, r); }
    static FindHandle FindFirstNames(const char *p, FindRecord *r) { return overlay ? overlay->FindFirst(p, r, true) : native::FindFirstNames(p, r); }
    static int FindNext(FindHandle h, FindRecord *r) { return overlay ? overlay->FindNext(h, r) : native::FindNext(h, r); }
    static void FindClose(FindHandle h) { overlay ? overlay->FindClose(h) : native::FindClose(h); }
    static uint32_t GetAttributes(const char *p) { return overlay ? overlay->GetAttributes(p) : native::GetAttributes(p); }
    static int SetAttributes(const char *p, uint32_t a) { return overlay ? overlay->SetAttributes(p, a) : native::SetAttributes(p, a); }
    static int CreateDirectory(const char *p) { return overlay ? overlay->CreateDirectory(p) : native::CreateDirectory(p); }
    static int MoveFile(const char *f, const char *t, uint32_t m) { return overlay ? overlay->MoveFile(f, t, m) : native::MoveFile(f, t, m); }
    static int CopyFile(const char *f, const char *t, int e) { return overlay ? overlay->CopyFile(f, t, e) : native::CopyFile(f, t, e); }
    static int CopyFileWithAttributes(const char *f, const char *t, int e, uint32_t a) { return overlay ? overlay->CopyFileWithAttributes(f, t, e, a) : native::CopyFileWithAttributes(f, t, e, a); }
    static int GetFileFacts(const char *p, FileFacts *f) { return overlay ? overlay->GetFileFacts(p, f) : native::GetFileFacts(p, f); }
    static int GetIdentity(const char *p, FileIdentity *i) { return overlay ? overlay->GetIdentity(p, i) : native::GetIdentity(p, i); }
    static void *HoldDirectory(const char *p, int l, FileIdentity *i) { return overlay ? overlay->HoldDirectory(p, l, i) : native::HoldDirectory(p, l, i); }
    // An overlay's hold holds nothing, so only a native one is released.
    static void ReleaseDirectory(void *h) { if (!overlay) native::ReleaseDirectory(h); }
    static int DeleteFile(const char *p) { return overlay ? overlay->DeleteFile(p) : native::DeleteFile(p); }
    static int RemoveDirectory(const char *p) { return overlay ? overlay->RemoveDirectory(p) : native::RemoveDirectory(p); }
    // A dry run never starts a copy: it opens no pool, prepares nothing, and a copy asked of a pool is its own.
    static void *OpenCopies(uint32_t j) { return overlay ? nullptr : native::OpenCopies(j); }
    static int PrepareCopy(void *c, const char *f, const char *t, uint32_t a) { return overlay ? 0 : native::PrepareCopy(c, f, t, a); }
    static int CopyPrepared(void *c, const char *f, const char *t, int e, uint32_t a) { return overlay ? overlay->CopyFileWithAttributes(f, t, e, a) : native::CopyPrepared(c, f, t, e, a); }
    static void DropPrepared(void *c) { if (!overlay) native::DropPrepared(c); }
    static void CloseCopies(void *c) { if (!overlay) native::CloseCopies(c); }
};

// Every service that can fail first forgets the overlay's last cause, so
// that the system's last error answers for the last such service: the
// overlay's cause where the overlay itself refused, the native layer's
// everywhere else. A service that cannot fail (a release, a close) leaves it,
// as it leaves the system's.
struct CauseKeepingServices : OverlaidServices {
#define KELVANE_DRY_RUN_SERVICE(result, verb, parameters, arguments, failure) \
    static result verb parameters {                                           \
        if (overlay && sizeof(#failure) > 1) overlay->ClearCause();           \
        return OverlaidServices::verb arguments;                              \
    }
    KELVANE_PLATFORM_SERVICES(KELVANE_DRY_RUN_SERVICE)
#undef KELVANE_DRY_RUN_SERVICE
};

struct DryRunServices : CauseKeepingServices {
    static uint32_t LastSystemError() {
        const uint32_t own = cli::DryRunCause();
        return own != CAUSE_NONE ? own : native::LastSystemError();
    }
};

}  // namespace

KELVANE_DEFINE_PLATFORM_SERVICES(DryRunServices)

}  // namespace kelvane
