#pragma once
// A flat menu of text items that a control owns and shows through IGraphics::CreatePopupMenu.
// Separators are items too and count in the indexes.

#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics {

class IPopupMenu {
public:
    class Item {
    public:
        enum Flags { kNoFlags = 0, kDisabled = 1 << 0, kChecked = 1 << 2, kSeparator = 1 << 3 };

        explicit Item(const char* text, int flags = kNoFlags) : mText(text ? text : ""), mFlags(flags) {}

        const char* GetText() const { return mText.c_str(); }
        bool GetEnabled() const { return !(mFlags & kDisabled) && !GetIsSeparator(); }
        bool GetChecked() const { return (mFlags & kChecked) != 0; }
        bool GetIsSeparator() const { return (mFlags & kSeparator) != 0; }
        void SetChecked(bool checked) { mFlags = checked ? (mFlags | kChecked) : (mFlags & ~kChecked); }

    private:
        std::string mText;
        int mFlags;
    };

    explicit IPopupMenu(const char* rootTitle = "", int prefix = 0, bool multiCheck = false)
        : mRootTitle(rootTitle ? rootTitle : ""), mPrefix(prefix), mMultiCheck(multiCheck) {}

    IPopupMenu(const IPopupMenu&) = delete;
    IPopupMenu& operator=(const IPopupMenu&) = delete;

    /// Adds an item at index (-1 appends) and returns it; the menu owns it.
    Item* AddItem(const char* text, int index = -1, int flags = Item::kNoFlags);
    Item* AddSeparator(int index = -1) { return AddItem("", index, Item::kSeparator); }

    /// Removes every item; no item is chosen or current afterwards.
    void Clear();

    int NItems() const { return static_cast<int>(mItems.size()); }
    Item* GetItem(int index);
    const Item* GetItem(int index) const;

    /// The chosen item's index, 0-based in order of addition; -1 when none.
    int GetChosenItemIdx() const { return mChosenIdx; }
    void SetChosenItemIdx(int index) { mChosenIdx = index; }

    /// The item the menu opens at, highlighted and scrolled into view (centred where the list
    /// allows), as a list opens at its current entry; -1 (the default) opens at the top with
    /// nothing highlighted.
    int GetCurrentItemIdx() const { return mCurrentIdx; }
    void SetCurrentItemIdx(int index) { mCurrentIdx = index; }

    const char* GetRootTitle() const { return mRootTitle.c_str(); }
    int GetPrefix() const { return mPrefix; }
    bool GetMultiCheck() const { return mMultiCheck; }

private:
    std::string mRootTitle;
    int mPrefix;
    bool mMultiCheck;
    int mChosenIdx = -1;
    int mCurrentIdx = -1;
    std::vector<std::unique_ptr<Item>> mItems;
};

}  // namespace iplug::igraphics
