// Messages a host or a peer sends the built bundle through its connection point.
#include "tests/bundle/BundleHost.h"
#include "tools/vst3host/HostObject.h"
#include "tools/vst3host/Strings.h"

#include <pluginterfaces/vst/ivstmessage.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ovtest {
namespace {

using namespace Steinberg;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// A message with an id and, unless it is null, an attribute list.
class Message final : public HostObject<Vst::IMessage> {
public:
    // Message keeps the id pointer and the attribute-list pointer as given and takes no reference
    // on the list. Each case's string literal and local TextAttributes therefore outlive the
    // message built from them.
    Message(const char* id_, Vst::IAttributeList* attributes_) : id(id_), attributes(attributes_) {}
    FIDString PLUGIN_API getMessageID() override { return id; }
    // Setting the id is ignored, so the plug-in cannot change what a test case sends.
    void PLUGIN_API setMessageID(FIDString) override {}
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes; }

private:
    const char* id;
    Vst::IAttributeList* attributes;
};

/// Attributes that hold one string under "Text", or nothing when it is empty.
class TextAttributes final : public HostObject<Vst::IAttributeList> {
public:
    explicit TextAttributes(std::string text_) : text(std::move(text_)) {}
    tresult PLUGIN_API setInt(AttrID, int64) override { return kResultFalse; }
    tresult PLUGIN_API getInt(AttrID, int64&) override { return kResultFalse; }
    tresult PLUGIN_API setFloat(AttrID, double) override { return kResultFalse; }
    tresult PLUGIN_API getFloat(AttrID, double&) override { return kResultFalse; }
    tresult PLUGIN_API setString(AttrID, const Vst::TChar*) override { return kResultFalse; }
    // Only the key "Text" with a non-empty stored text answers. The caller's size is in bytes, so
    // it is divided by sizeof(TChar) to give toUtf16 a count of units: 256 bytes become 128 units.
    tresult PLUGIN_API getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes) override {
        if (text.empty() || std::strcmp(id, "Text") != 0) return kResultFalse;
        toUtf16(text, string, sizeInBytes / sizeof(Vst::TChar));
        return kResultOk;
    }
    tresult PLUGIN_API setBinary(AttrID, const void*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }

private:
    std::string text;
};
#pragma GCC diagnostic pop

using BundleMessages = BundleTest;

TEST_F(BundleMessages, MessagesWithoutAnAttributeListAreRefused) {
    // The connection point is released after the last case, once the null-message check is done.
    Vst::IConnectionPoint* connection = queryFrom<Vst::IConnectionPoint>(instance().controller());
    ASSERT_NE(connection, nullptr);
    TextAttributes text("hello");
    TextAttributes empty("");
    struct Case {
        const char* id;
        Vst::IAttributeList* attributes;
        tresult answer;
    };
    // A null attribute list gives kInvalidArgument whatever the id, a null id included. With a
    // list, only "TextMessage" carrying non-empty text is accepted. An empty text, another id or a
    // null id gives kResultFalse.
    for (const Case c : {Case{"TextMessage", nullptr, kInvalidArgument}, Case{"Other", nullptr, kInvalidArgument},
                         Case{nullptr, nullptr, kInvalidArgument}, Case{"TextMessage", &text, kResultOk},
                         Case{"TextMessage", &empty, kResultFalse}, Case{"Other", &text, kResultFalse},
                         Case{nullptr, &text, kResultFalse}}) {
        Message message(c.id, c.attributes);
        EXPECT_EQ(connection->notify(&message), c.answer) << (c.id ? c.id : "(no id)");
        // The message lives on the stack for one iteration, so the plug-in must hold no reference
        // to it once notify returns.
        EXPECT_EQ(message.referencesHeld(), 0u);
    }
    EXPECT_EQ(connection->notify(nullptr), kInvalidArgument);
    connection->release();

    // The instance still works after the refusals.
    setup({48000.0, 64, false, Layout::StereoToStereo, false});
    // Saving state after a fresh set-up shows that the refusals left the instance usable.
    EXPECT_TRUE(instance().saveState().has_value());
}

}  // namespace
}  // namespace ovtest
