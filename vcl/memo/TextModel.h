#pragma once
// The text of a large box, its cursor and selection, and its undo history: what
// QTextDocument and QTextCursor are to a plain box, for a text that lives in one string.
// The text is packed, one byte per editor character (MemoText.h), so positions count editor
// characters as in a plain box. Every change, of the text or of the cursor, is told to the
// observers after it is made.

#include "vcl/core/MemoLimit.h"
#include "vcl/memo/MemoText.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace memo {

class TextModel {
public:
    // How an edit merges into the step before it, as the document merges its edits: typing
    // goes on after typing, Backspace and Delete after themselves.
    enum class Kind { Other, Typing, Backspace, Delete };

    struct Change {
        std::size_t position;
        std::string_view removed; // the packed text that was there, for the time of the call
        std::string_view added;   // the packed text now there
        bool replacedAll = false; // the whole text was set anew (SetText)
    };

    class Observer {
    public:
        // The text changed; the cursor already stands where the edit leaves it.
        virtual void TextChanged(const Change& change) = 0;
        // The cursor or the selection's other end moved (also after a change of the text).
        virtual void CursorChanged(std::size_t oldCursor, std::size_t oldAnchor) = 0;

    protected:
        ~Observer() = default;
    };

    // Holds at most `limit` characters (the box's limit, MaxLength) of packed text.
    explicit TextModel(std::string text = {}, std::size_t limit = MaxLength);
    std::size_t Limit() const { return limit_; }

    const std::string& Text() const { return text_; }
    std::size_t Size() const { return text_.size(); }
    // The editor character at `p` (< Size()).
    char16_t At(std::size_t p) const { return CharOf(text_[p]); }
    std::string_view Range(std::size_t from, std::size_t to) const;

    std::size_t Cursor() const { return cursor_; }
    std::size_t Anchor() const { return anchor_; }
    std::size_t SelectionStart() const { return std::min(cursor_, anchor_); }
    std::size_t SelectionEnd() const { return std::max(cursor_, anchor_); }
    bool HasSelection() const { return cursor_ != anchor_; }
    std::string_view Selected() const { return Range(SelectionStart(), SelectionEnd()); }

    // Puts the cursor at `cursor` and the selection's other end at `anchor` (both clamped to
    // the text). Ends the merging of typing into one step.
    void Select(std::size_t anchor, std::size_t cursor);
    void MoveCursor(std::size_t cursor, bool keepAnchor) {
        Select(keepAnchor ? anchor_ : cursor, cursor);
    }

    // Replaces [from, to) with `inserted` as one step of the history (or merged into the last
    // one by `kind`) and leaves the cursor after it. False, with nothing changed, when the
    // text would grow past the limit.
    bool Replace(std::size_t from, std::size_t to, std::string inserted, Kind kind = Kind::Other);
    // Replaces the selection.
    bool Insert(std::string inserted, Kind kind = Kind::Other) {
        return Replace(SelectionStart(), SelectionEnd(), std::move(inserted), kind);
    }

    // Replaces the whole text outside the history, which it clears, and puts the cursor at the
    // start. A text that goes on from the one held only appends the rest (and true is
    // returned).
    bool SetText(std::string text);
    // What SetText does for a text that goes on from the one held, given only the rest as
    // code page 1250 bytes without NUL (MemoText.h), packed where they land.
    void AppendBytes(std::string_view bytes);
    // The same for bytes already written at the end of the text, from `from` on, into the
    // room that Room() gave: what is there is packed in place and told.
    void Appended(std::size_t from);
    // The text itself with room for all the box holds, to write more at its end and then call
    // Appended(), or to cut it back to its size. Nothing may look at the model in between.
    std::string& Room();

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    void Undo() { Replay(undo_, redo_, true); }
    void Redo() { Replay(redo_, undo_, false); }
    void ClearHistory();

    // Character and word steps as the document's cursor makes them. A word is a run of
    // characters that are neither blanks nor separator punctuation, or a run of separators,
    // with the blanks after it; a paragraph break is a step of its own.
    std::size_t NextChar(std::size_t p) const;
    std::size_t PreviousChar(std::size_t p) const;
    std::size_t NextWord(std::size_t p) const;
    std::size_t PreviousWord(std::size_t p) const;
    // What a double click at `p` selects, as QTextCursor's WordUnderCursor: from the start of
    // the word (or run of separator punctuation) that `p` is in or just after, to its end,
    // within the paragraph. Between two words, the one after a position that starts a word.
    std::pair<std::size_t, std::size_t> WordAt(std::size_t p) const;
    // The paragraph around `p`, with its closing break when it has one (a triple click's).
    std::pair<std::size_t, std::size_t> ParagraphAt(std::size_t p) const;

    // The first paragraph break, or npos; found once after each change before it.
    std::size_t FirstParagraphBreak() const;
    // How many paragraph breaks the text holds (each is CR LF in its bytes); counted once,
    // then kept by every change.
    std::size_t ParagraphBreaks() const;

    void AddObserver(Observer* observer);
    void RemoveObserver(Observer* observer);

private:
    struct Edit {
        std::size_t position;
        std::string removed, inserted;
        std::size_t cursorBefore, anchorBefore;
    };

    void Apply(std::size_t from, std::size_t count, std::string_view inserted,
               std::string_view removed, std::size_t oldCursor, std::size_t oldAnchor);
    // Tells the observers of a change the text already holds.
    void Notify(std::size_t from, std::string_view removed, std::string_view added,
                std::size_t oldCursor, std::size_t oldAnchor);
    void Replay(std::vector<Edit>& from, std::vector<Edit>& to, bool back);
    void NotifyCursor(std::size_t oldCursor, std::size_t oldAnchor);

    std::string text_;
    std::size_t limit_;
    std::size_t cursor_ = 0, anchor_ = 0;
    std::vector<Edit> undo_, redo_;
    Kind lastKind_ = Kind::Other;
    mutable std::size_t firstBreak_ = 0;
    mutable bool firstBreakKnown_ = false;
    mutable std::size_t breaks_ = 0;
    mutable bool breaksKnown_ = false;
    std::vector<Observer*> observers_;
};

} // namespace memo
