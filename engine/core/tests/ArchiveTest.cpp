#include "engine/core/Archive.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileReadArchive.h"
#include "tools/writers/ArchiveWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zk::Archive;
using zk::ArchiveVisitor;
using zk::ClassRegistry;
using zk::FactoryInterface;
using zk::FileReadArchive;
using zk::ObjectIdMap;
using zk::Serializable;
using zk::SharedString;
using Bytes = std::vector<unsigned char>;

int g_alive = 0;  // objects of the test classes currently alive

// A node with every field kind: numbers, a string and two references it holds counted.
class Node : public Serializable {
public:
    Node() { ++g_alive; }
    ~Node() override {
        --g_alive;
        if (left) left->Release();
        if (right) right->Release();
    }
    static FactoryInterface* Make() { return new Node(); }
    zk::FactoryFunction GetFactory() const override { return &Make; }

    void TransferFields(ArchiveVisitor& v) override {
        v.TransferValue(number);
        v.TransferValue(ratio);
        v.TransferString(label);
        Node* oldLeft = left;
        Node* oldRight = right;
        v.TransferObject(left);
        v.TransferObject(right);
        // Loading takes a reference on what it reads; saving leaves counts alone.
        if (left != oldLeft && left) left->AddRef();
        if (right != oldRight && right) right->AddRef();
    }

    int32_t number = 0;
    float ratio = 0.0f;
    SharedString label;
    Node* left = nullptr;
    Node* right = nullptr;
};

// A second class whose references are plain (not counted) pointers: cycles are allowed.
class Link : public Serializable {
public:
    Link() { ++g_alive; }
    ~Link() override { --g_alive; }
    static FactoryInterface* Make() { return new Link(); }
    zk::FactoryFunction GetFactory() const override { return &Make; }
    void TransferFields(ArchiveVisitor& v) override {
        v.TransferValue(tag);
        v.TransferObject(next);
    }
    uint8_t tag = 0;
    Link* next = nullptr;
};

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_alive = 0;
        ids_.Bind(0, nullptr);
        EXPECT_EQ(classes_.Register(&Node::Make), 0u);
        EXPECT_EQ(classes_.Register(&Link::Make), 1u);
        zk::Debugger::SetRecorder([this](int, std::string_view line) { log_.emplace_back(line); });
    }
    void TearDown() override { zk::Debugger::SetRecorder(nullptr); }

    // Writes the objects as consecutive top-level references.
    template <typename... Objects>
    void Write(const std::string& name, Objects*... objects) {
        ObjectIdMap ids;
        ids.Bind(0, nullptr);
        zk::FileWriteArchive out(dir_.Path(name).c_str(), ids, classes_);
        ASSERT_TRUE(out.IsOpen());
        (out.WriteObject(objects), ...);
        ASSERT_TRUE(out.Close());
    }

    testutil::TempDir dir_;
    ObjectIdMap ids_;
    ClassRegistry classes_;
    std::vector<std::string> log_;
};

TEST_F(ArchiveTest, RegistryAndIdMap) {
    EXPECT_EQ(classes_.Register(&Link::Make), 1u);  // registered again: same index
    uint32_t index = 99;
    EXPECT_TRUE(classes_.IndexOf(&Link::Make, index));
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(classes_.Create(7), nullptr);

    ObjectIdMap ids;
    Node a, b;
    EXPECT_TRUE(ids.Bind(0, nullptr));
    EXPECT_EQ(ids.Add(&a), 1u);
    EXPECT_EQ(ids.Add(&a), 1u);
    EXPECT_TRUE(ids.Bind(1, &a));
    EXPECT_FALSE(ids.Bind(2, &a));  // a already has id 1
    EXPECT_FALSE(ids.Bind(1, &b));  // id 1 belongs to a
    EXPECT_TRUE(ids.Bind(5, &b));
    ids.Unbind(5);
    EXPECT_EQ(ids.Add(&b), 2u);
}

TEST_F(ArchiveTest, DocumentedBytes) {
    Node n;
    n.number = 5;
    n.label = "ab";
    Write("one.bin", &n);
    Write("null.bin", static_cast<Node*>(nullptr));
    EXPECT_EQ(dir_.ReadBytes("null.bin"), (Bytes{0, 0, 0, 0}));
    const Bytes one = dir_.ReadBytes("one.bin");
    const Bytes expected = {1, 0, 0, 0, 0, 0, 0, 0,  // id 1, class 0
                            5, 0, 0, 0, 0, 0, 0, 0,  // number, ratio
                            2, 0, 0, 0, 'a', 'b',    // label
                            0, 0, 0, 0, 0, 0, 0, 0};  // two null references
    EXPECT_EQ(one, expected);
}

TEST_F(ArchiveTest, SharedAndCyclicReferencesRoundTrip) {
    // root -> (shared, shared); shared -> (null, root) through plain pointers of Link.
    Node root, shared;
    root.number = -3;
    root.ratio = 2.5f;
    root.label = "root";
    shared.label = "shared";
    root.left = &shared;
    root.right = &shared;
    Link a, b;
    a.tag = 1;
    b.tag = 2;
    a.next = &b;
    b.next = &a;  // a cycle
    Write("graph.bin", &root, &a);
    root.left = root.right = nullptr;  // the test owns these stack objects

    FileReadArchive in(dir_.Path("graph.bin").c_str(), ids_, classes_);
    Serializable* first = in.ReadObject();
    Serializable* second = in.ReadObject();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(log_.empty());
    auto* r = dynamic_cast<Node*>(first);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3);
    EXPECT_EQ(r->ratio, 2.5f);
    EXPECT_EQ(r->label, "root");
    ASSERT_NE(r->left, nullptr);
    EXPECT_EQ(r->left, r->right);  // one object for both references
    EXPECT_EQ(r->left->label, "shared");
    EXPECT_EQ(r->left->RefCount(), 2u);
    EXPECT_EQ(r->RefCount(), 0u);  // the caller takes its own
    auto* la = dynamic_cast<Link*>(second);
    ASSERT_NE(la, nullptr);
    ASSERT_NE(la->next, nullptr);
    EXPECT_EQ(la->next->tag, 2);
    EXPECT_EQ(la->next->next, la);
    EXPECT_EQ(in.CreatedObjects().size(), 4u);

    r->AddRef();
    r->Release();  // frees root and, through its references, shared
    delete la->next;
    delete la;
    EXPECT_EQ(g_alive, 4);  // only the stack objects remain
}

TEST_F(ArchiveTest, BrokenStreamsFailWholeWithOneLine) {
    Node root, inner, leaf;
    root.left = &inner;
    inner.right = &leaf;
    leaf.label = "leaf";
    Write("good.bin", &root);
    root.left = nullptr;
    inner.right = nullptr;
    const Bytes good = dir_.ReadBytes("good.bin");
    const int stackObjects = g_alive;

    // The leaf's class index sits right after its id; find the leaf's record (id 3).
    Bytes unknownClass = good;
    for (size_t i = 0; i + 8 <= unknownClass.size(); ++i) {
        if (unknownClass[i] == 3 && unknownClass[i + 1] == 0 && unknownClass[i + 4] == 0 && unknownClass[i + 5] == 0 &&
            unknownClass[i + 6] == 0 && unknownClass[i + 7] == 0) {
            unknownClass[i + 4] = 9;
            break;
        }
    }
    Bytes truncated(good.begin(), good.end() - 3);
    Bytes hugeString = good;
    hugeString[16] = 0xff;  // the root's label length
    hugeString[19] = 0x7f;

    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"unknown class", unknownClass, "unknown class index"},
        {"truncated", truncated, "read past the end"},
        {"huge string", hugeString, "string longer than the bytes left"},
        {"empty", {}, "read past the end"},
    };
    for (const Case& c : cases) {
        log_.clear();
        dir_.WriteBytes("bad.bin", c.bytes);
        ObjectIdMap ids;
        ids.Bind(0, nullptr);
        FileReadArchive in(dir_.Path("bad.bin").c_str(), ids, classes_);
        EXPECT_EQ(in.ReadObject(), nullptr) << c.name;
        EXPECT_EQ(in.ReadObject(), nullptr) << c.name;  // sticky, and no second line
        EXPECT_TRUE(in.Failed()) << c.name;
        EXPECT_EQ(g_alive, stackObjects) << c.name;  // nothing half-built survives
        ASSERT_EQ(log_.size(), 1u) << c.name;
        EXPECT_EQ(log_[0], std::string("ARCHIVE: Load failed (") + c.reason + ")") << c.name;
        zk::PersistentObject* stale = nullptr;
        EXPECT_FALSE(ids.Find(1, stale)) << c.name;  // no binding left to a deleted object
    }
}

TEST_F(ArchiveTest, NestingIsCapped) {
    // A chain one longer than the cap: each Link's next is the following one.
    std::vector<Link> chain(Archive::MaxDepth + 1);
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i].next = &chain[i + 1];
    {
        ObjectIdMap ids;
        ids.Bind(0, nullptr);
        zk::FileWriteArchive out(dir_.Path("deep.bin").c_str(), ids, classes_);
        EXPECT_FALSE(out.WriteObject(&chain[0]));  // the writer refuses too
    }
    // Build the stream by hand: ids 1..n, class 1, tag, then the next reference.
    Bytes bytes;
    const uint32_t n = Archive::MaxDepth + 1;
    for (uint32_t id = 1; id <= n; ++id) {
        Bytes rec = {static_cast<unsigned char>(id), 0, 0, 0, 1, 0, 0, 0, 7};
        bytes.insert(bytes.end(), rec.begin(), rec.end());
    }
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    dir_.WriteBytes("deep.bin", bytes);
    const int before = g_alive;
    FileReadArchive in(dir_.Path("deep.bin").c_str(), ids_, classes_);
    EXPECT_EQ(in.ReadObject(), nullptr);
    EXPECT_EQ(g_alive, before);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0], "ARCHIVE: Load failed (objects nested too deep)");

    // One level less is fine.
    Bytes ok(bytes.begin() + 9, bytes.end());
    for (size_t i = 0; i < ok.size() - 4; i += 9) ok[i] = static_cast<unsigned char>(i / 9 + 1);
    dir_.WriteBytes("ok.bin", ok);
    ObjectIdMap ids;
    ids.Bind(0, nullptr);
    FileReadArchive in2(dir_.Path("ok.bin").c_str(), ids, classes_);
    Serializable* top = in2.ReadObject();
    ASSERT_NE(top, nullptr);
    for (Serializable* s : in2.CreatedObjects()) delete s;
}

TEST_F(ArchiveTest, WrongClassForAFieldFails) {
    // A Node whose left reference is a Link.
    Bytes bytes = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // Node, number, ratio, ""
                   2, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0,                    // left: a Link (tag 9, next null)
                   0, 0, 0, 0};                                              // right: null
    dir_.WriteBytes("wrong.bin", bytes);
    FileReadArchive in(dir_.Path("wrong.bin").c_str(), ids_, classes_);
    EXPECT_EQ(in.ReadObject(), nullptr);
    EXPECT_EQ(g_alive, 0);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0], "ARCHIVE: Load failed (object of the wrong class)");
}

TEST_F(ArchiveTest, UnregisteredClassIsNotWritten) {
    ClassRegistry onlyNodes;
    onlyNodes.Register(&Node::Make);
    Link link;
    ObjectIdMap ids;
    ids.Bind(0, nullptr);
    zk::FileWriteArchive out(dir_.Path("x.bin").c_str(), ids, onlyNodes);
    EXPECT_FALSE(out.WriteObject(&link));
    EXPECT_FALSE(out.Close());
    EXPECT_TRUE(dir_.ReadBytes("x.bin").empty());
}

}  // namespace
