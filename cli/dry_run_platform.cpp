// dry_run_platform.cpp -- the Platform* services for the kelvane tool: native, or a dry run kept in memory
//
// The overlay is a tree of nodes, one per path the run has looked at. A node
// backed by the real tree (`real` is set) lists and probes its children there
// through the native services; what the run changed is held in the node:
// children made or moved in (`children`), and names deleted or moved away
// (`gone`). A moved directory keeps its `real` origin, so what is below it
// still reads from where it is on disk. A new service of platform.h that
// reads or changes the disk gets one Overlay member and one member of
// DryRunServices at the end of this file; any other is inherited native.
#include "dry_run_platform.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/forwarding.h"
#include "text/name_rules.h"
#include "text/name_pattern.h"

namespace kelvane {
namespace cli {
namespace {

struct Node {
    uint32_t attributes = ATTRIBUTE_DIRECTORY;
    std::string real;  // where this entry is on disk, when it is one that exists there
    std::map<std::string, std::unique_ptr<Node>> children;  // by Key()
    std::map<std::string, std::string> names;               // Key() to the name as written
    std::set<std::string> gone;                             // by Key()
    FileFacts facts = {};  // a copy's size and time, which it takes from its source
    bool madeByCopy = false;
    uint64_t madeIndex = 0;  // the identity's index of an entry the run made, once asked
    bool IsDirectory() const { return (attributes & ATTRIBUTE_DIRECTORY) != 0; }
};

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


struct Listing {
    std::vector<FindRecord> records;
    size_t next = 0;
};

// A path split into its parent directory's node and its last name.
struct Place {
    Node *parent;
    std::string name;
};

class Overlay {
public:
    explicit Overlay(FILE *steps) : steps_(steps) {}

    FindHandle FindFirst(const char *pattern, FindRecord *record) {
        Place place = Locate(pattern);
        Node *directory = place.parent;
        if (directory == nullptr || !directory->IsDirectory()) return KELVANE_INVALID_FIND_HANDLE;
        std::unique_ptr<Listing> listing(new Listing);
        std::set<std::string> listed;
        if (!directory->real.empty()) {
            FindRecord found;
            FindHandle handle = native::FindFirst(Join(directory->real, place.name).c_str(), &found);
            if (handle == KELVANE_FAILED_FIND_HANDLE) return handle;
            if (handle != KELVANE_INVALID_FIND_HANDLE) {
                int next = 0;
                do {
                    std::string name = found.name;
                    listed.insert(Key(name));
                    bool dots = IsDotsName(name.c_str());
                    if (!dots && directory->gone.count(Key(name)) != 0 && directory->children.count(Key(name)) == 0) {
                        continue;
                    }
                    if (!dots) found.attributes = Child(directory, name)->attributes;
                    listing->records.push_back(found);
                } while ((next = native::FindNext(handle, &found)) > 0);
                native::FindClose(handle);
                if (next < 0) return KELVANE_FAILED_FIND_HANDLE;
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
        if (listing->records.empty()) return KELVANE_INVALID_FIND_HANDLE;
        *record = listing->records[0];
        listing->next = 1;
        return reinterpret_cast<FindHandle>(listing.release());
    }

    int FindNext(FindHandle handle, FindRecord *record) {
        Listing *listing = reinterpret_cast<Listing *>(handle);
        if (listing->next >= listing->records.size()) return 0;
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
        if (place.parent == nullptr || !place.parent->IsDirectory()) return Refuse("make directory", path, "", "its parent directory does not exist");
        if (place.name.empty() || Child(place.parent, place.name) != nullptr) return Refuse("make directory", path, "", "the name exists");
        Node *made = Attach(place, std::unique_ptr<Node>(new Node));
        made->attributes = ATTRIBUTE_DIRECTORY;
        return Step("make directory", path);
    }

    int MoveFile(const char *from, const char *to, uint32_t mode) {
        Place source = Locate(from), target = Locate(to);
        Node *moved = source.parent == nullptr ? nullptr : Child(source.parent, source.name);
        const char *what = moved != nullptr && moved->IsDirectory() ? "move directory" : "move";
        if (moved == nullptr) return Refuse(what, from, to, "the source does not exist");
        if (target.parent == nullptr || !target.parent->IsDirectory()) return Refuse(what, from, to, "the target's directory does not exist");
        Node *existing = Child(target.parent, target.name);
        if (existing == moved) return Step(what, from, to);
        if (existing != nullptr && (existing->IsDirectory() || moved->IsDirectory() || (mode & MOVE_REPLACE_EXISTING) == 0)) {
            return Refuse(what, from, to, "the target exists");
        }
        for (Node *above = target.parent; above != nullptr; above = ParentOf(above)) {
            if (above == moved) return Refuse(what, from, to, "the target is inside the source");
        }
        if (existing != nullptr) Detach(target);
        Attach(target, Detach(source));
        return Step(what, from, to);
    }

    int CopyFile(const char *from, const char *to, int failIfExists) {
        Place target = Locate(to);
        Node *source = Find(from);
        if (source == nullptr || source->IsDirectory()) return Refuse("copy", from, to, "the source is not a file");
        if (target.parent == nullptr || !target.parent->IsDirectory()) return Refuse("copy", from, to, "the target's directory does not exist");
        Node *existing = Child(target.parent, target.name);
        if (existing != nullptr) {
            if (existing->IsDirectory()) return Refuse("copy", from, to, "the target is a directory");
            if (failIfExists != 0) return Refuse("copy", from, to, "the target exists");
            if ((existing->attributes & ATTRIBUTE_READONLY) != 0) return Refuse("copy", from, to, "the target is read-only");
            Detach(target);
        }
        FileFacts facts = {};
        if (!FactsOf(source, &facts)) return Refuse("copy", from, to, "the source is not a plain file");
        Node *copy = Attach(target, std::unique_ptr<Node>(new Node));
        copy->attributes = source->attributes;
        copy->facts = facts;
        copy->madeByCopy = true;
        return Step("copy", from, to);
    }

    // A copy that takes its source's word with `added` set, as the logic would set it after the copy.
    int CopyFileWithAttributes(const char *from, const char *to, int failIfExists, uint32_t added) {
        if (CopyFile(from, to, failIfExists) == 0) return 0;
        SetAttributes(to, GetAttributes(from) | added);
        return 1;
    }

    int GetFileFacts(const char *path, FileFacts *facts) {
        Node *node = Find(path);
        return node != nullptr && FactsOf(node, facts) ? 1 : 0;
    }

    // A real entry is who it is on disk (a moved one stays itself); an entry the
    // run made is a new file on its directory's volume.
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
        if (followLink == 0 && (node->attributes & ATTRIBUTE_REPARSE_POINT) != 0) return nullptr;
        if (!IdentityOf(node, identity)) identity->index = 0;
        return node;
    }

    int DeleteFile(const char *path) {
        Place place = Locate(path);
        Node *node = place.parent == nullptr ? nullptr : Child(place.parent, place.name);
        if (node == nullptr || node->IsDirectory()) return Refuse("delete", path, "", "it is not a file");
        if ((node->attributes & ATTRIBUTE_READONLY) != 0) return Refuse("delete", path, "", "it is read-only");
        Detach(place);
        return Step("delete", path);
    }

    int RemoveDirectory(const char *path) {
        Place place = Locate(path);
        Node *node = place.parent == nullptr ? nullptr : Child(place.parent, place.name);
        if (node == nullptr || !node->IsDirectory()) return Refuse("remove directory", path, "", "it is not a directory");
        if (!IsEmpty(node)) return Refuse("remove directory", path, "", "it is not empty");
        Detach(place);
        return Step("remove directory", path);
    }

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

    int Refuse(const char *what, const char *path, const char *to, const char *why) {
        if (*to != '\0') {
            fprintf(steps_, "refused: %s %s -> %s (%s)\n", what, path, to, why);
        } else {
            fprintf(steps_, "refused: %s %s (%s)\n", what, path, why);
        }
        return 0;
    }

    // A file's size and time: a copy's own, else the real file's; false for a directory or an unknown file.
    static bool FactsOf(const Node *node, FileFacts *facts) {
        if (node->IsDirectory()) return false;
        if (node->madeByCopy) {
            *facts = node->facts;
            return true;
        }
        return !node->real.empty() && native::GetFileFacts(node->real.c_str(), facts) != 0;
    }

    bool IdentityOf(Node *node, FileIdentity *identity) {
        if (!node->real.empty()) return native::GetIdentity(node->real.c_str(), identity) != 0;
        Node *parent = ParentOf(node);
        if (parent == nullptr || !IdentityOf(parent, identity)) return false;
        if (node->madeIndex == 0) node->madeIndex = MADE_INDEX + ++made_;
        identity->index = node->madeIndex;
        identity->links = 1;
        return true;
    }

    // A listing that cannot be read counts as not empty: nothing is removed on its account.
    bool IsEmpty(Node *directory) {
        FindRecord record;
        if (!directory->children.empty()) return false;
        if (directory->real.empty()) return true;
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

    // The child of `directory` called `name`, read from the real tree the first time; null when there is none.
    Node *Child(Node *directory, const std::string &name) {
        std::string key = Key(name);
        auto found = directory->children.find(key);
        if (found != directory->children.end()) return found->second.get();
        if (directory->real.empty() || directory->gone.count(key) != 0 || name.empty()) return nullptr;
        std::string real = Join(directory->real, name);
        uint32_t attributes = native::GetAttributes(real.c_str());
        if (attributes == INVALID_ATTRIBUTES) return nullptr;
        std::unique_ptr<Node> node(new Node);
        node->attributes = attributes;
        node->real = real;
        directory->names[key] = name;
        parents_[node.get()] = directory;
        return (directory->children[key] = std::move(node)).get();
    }

    Node *ParentOf(Node *node) {
        auto found = parents_.find(node);
        return found == parents_.end() ? nullptr : found->second;
    }

    Node *Attach(const Place &place, std::unique_ptr<Node> node) {
        std::string key = Key(place.name);
        place.parent->names[key] = place.name;
        parents_[node.get()] = place.parent;
        return (place.parent->children[key] = std::move(node)).get();
    }

    std::unique_ptr<Node> Detach(const Place &place) {
        std::string key = Key(place.name);
        std::unique_ptr<Node> node = std::move(place.parent->children[key]);
        place.parent->children.erase(key);
        place.parent->names.erase(key);
        place.parent->gone.insert(key);
        return node;
    }

    // The parent node of a path and its last name; a null parent when a directory above is missing.
    Place Locate(const char *path) {
        std::vector<char> full(PLATFORM_PATH_SIZE);
        uint32_t length = native::GetFullPath(path, full.data(), PLATFORM_PATH_SIZE);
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
        if (length == 0 || parts.size() < 2) return Place{nullptr, std::string()};
        // The first part is the root: "C:" on Windows, empty on POSIX systems.
        auto root = roots_.find(Key(parts[0]));
        if (root == roots_.end()) {
            std::unique_ptr<Node> node(new Node);
            node->real = parts[0] + "\\";
            root = roots_.emplace(Key(parts[0]), std::move(node)).first;
        }
        Node *directory = root->second.get();
        for (size_t i = 1; i + 1 < parts.size() && directory != nullptr; ++i) {
            if (parts[i].empty()) continue;
            directory = Child(directory, parts[i]);
            if (directory != nullptr && !directory->IsDirectory()) directory = nullptr;
        }
        return Place{directory, parts.back()};
    }

    Node *Find(const char *path) {
        Place place = Locate(path);
        if (place.parent == nullptr) return nullptr;
        return place.name.empty() ? place.parent : Child(place.parent, place.name);
    }

    // Indexes of entries the run made lie above any a file system hands out in practice.
    static const uint64_t MADE_INDEX = 0xFFFF000000000000u;

    FILE *steps_;
    uint64_t made_ = 0;
    std::map<std::string, std::unique_ptr<Node>> roots_;
    std::map<Node *, Node *> parents_;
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

}  // namespace cli

namespace {

using cli::overlay;

// The library's platform services: those that would read or change the disk
// go to the overlay during a dry run and to the native ones otherwise. Paths,
// scratch memory and the clock change nothing on disk: always the native services.
struct DryRunServices : NativeServices {
    static FindHandle FindFirst(const char *p, FindRecord *r) { return overlay ? overlay->FindFirst(p, r) : native::FindFirst(p, r); }
    // A full listing answers a names-only one.
    static FindHandle FindFirstNames(const char *p, FindRecord *r) { return overlay ? overlay->FindFirst(p, r) : native::FindFirstNames(p, r); }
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
};

}  // namespace

KELVANE_DEFINE_PLATFORM_SERVICES(DryRunServices)

}  // namespace kelvane
