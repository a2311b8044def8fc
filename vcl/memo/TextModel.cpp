/*
 * Holds a large box's packed text together with its cursor, anchor and undo and redo stacks, and
 * tells every registered observer after each change. Replace, Undo/Redo (through Replay), SetText
 * and Appended all change the text. Most of them finish in Notify, which updates the cached first
 * paragraph break and the break count from the changed range alone and then calls TextChanged and
 * CursorChanged. Loading writes raw bytes into the string that Room reserved and packs only the
 * new tail. The word, paragraph and character steps read the bytes through At, and a paragraph
 * break stops every word walk.
 */
#include "vcl/memo/TextModel.h"

#include <QChar>

#include <algorithm>

namespace memo {

namespace {

// QChar::isSpace counts U+2028 and U+2029 as blanks, so a line break is skipped like a blank and
// the word walks keep paragraph breaks out with their own test.
bool IsSpace(char16_t c) {
    return QChar::isSpace(c);
}

bool IsSeparator(char16_t c) {
    return std::u16string_view(u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\").find(c) !=
           std::u16string_view::npos;
}

} // namespace

TextModel::TextModel(std::string text, std::size_t limit) : text_(std::move(text)), limit_(limit) {}

// A `from` past the end, or a `to` below `from`, yields an empty range.
std::string_view TextModel::Range(std::size_t from, std::size_t to) const {
    from = std::min(from, text_.size());
    to = std::clamp(to, from, text_.size());
    return std::string_view(text_).substr(from, to - from);
}

void TextModel::Select(std::size_t anchor, std::size_t cursor) {
    const std::size_t oldCursor = cursor_, oldAnchor = anchor_;
    cursor_ = std::min(cursor, text_.size());
    anchor_ = std::min(anchor, text_.size());
    // Resetting the kind makes the next keystroke start a new undo step, even when it types at the
    // same place.
    lastKind_ = Kind::Other;
    NotifyCursor(oldCursor, oldAnchor);
}

bool TextModel::Replace(std::size_t from, std::size_t to, std::string inserted, Kind kind) {
    to = std::min(to, text_.size());
    from = std::min(from, to);
    // An empty edit returns true without touching the history or telling the observers.
    if (from == to && inserted.empty())
        return true;
    // This cannot underflow, because `to - from` is at most the size after the clamps above.
    if (text_.size() - (to - from) + inserted.size() > limit_)
        return false;
    std::string removed = text_.substr(from, to - from);
    // Typing "a" at 5 and then "b" at 6 merges, because 5 + 1 == 6. Backspace over [4,5) after
    // [5,6) merges, because `to` equals the last position.
    const bool merge = kind != Kind::Other && kind == lastKind_ && !undo_.empty() && [&] {
        const Edit& last = undo_.back();
        switch (kind) {
        case Kind::Typing:
            return last.removed.empty() && removed.empty() &&
                   last.position + last.inserted.size() == from;
        case Kind::Backspace:
            return last.inserted.empty() && inserted.empty() && to == last.position;
        case Kind::Delete:
            return last.inserted.empty() && inserted.empty() && from == last.position;
        default:
            return false;
        }
    }();
    const std::size_t oldCursor = cursor_, oldAnchor = anchor_;
    if (merge) {
        Edit& last = undo_.back();
        // A backspace prepends its byte and moves the step's position back, so the removed bytes
        // stay in text order.
        if (kind == Kind::Typing)
            last.inserted += inserted;
        else if (kind == Kind::Backspace)
            last.removed.insert(0, removed), last.position = from;
        else
            last.removed += removed;
    } else {
        undo_.push_back(Edit{from, removed, inserted, cursor_, anchor_});
    }
    // Any new edit drops the redo steps.
    redo_.clear();
    cursor_ = anchor_ = from + inserted.size();
    lastKind_ = kind;
    // `removed` is a local copy, so the change's view of it stays valid for as long as the
    // observers run.
    Apply(from, to - from, inserted, removed, oldCursor, oldAnchor);
    return true;
}

bool TextModel::SetText(std::string text) {
    const std::size_t oldCursor = cursor_, oldAnchor = anchor_;
    ClearHistory();
    cursor_ = anchor_ = 0;
    // Loading many files one after the other costs each file, not the whole box again.
    if (text.size() >= text_.size() &&
        std::string_view(text).substr(0, text_.size()) == std::string_view(text_)) {
        const std::size_t from = text_.size();
        // Going through Apply keeps the break caches valid incrementally, where the full replace
        // below has to reset them.
        Apply(from, 0, std::string_view(text).substr(from), {}, oldCursor, oldAnchor);
        return true;
    }
    // The old text is kept alive until the observers have seen it as `removed`.
    std::string old = std::exchange(text_, std::move(text));
    firstBreakKnown_ = false;
    breaksKnown_ = false;
    const Change change{0, old, text_, true};
    for (Observer* o : observers_)
        o->TextChanged(change);
    NotifyCursor(oldCursor, oldAnchor);
    return false;
}

void TextModel::AppendBytes(std::string_view bytes) {
    std::string& room = Room();
    const std::size_t from = room.size();
    // The bytes are appended unpacked and are packed where they land by Appended.
    room.append(bytes);
    Appended(from);
}

std::string& TextModel::Room() {
    // Room for all the box holds at once: each growth copies the text and touches it anew,
    // which cost a run of loads more than one load of them all (an 80 MiB copy on the way to
    // 200 MiB even when growing eightfold). Room not written to is address space, not memory.
    if (text_.capacity() < limit_)
        text_.reserve(limit_);
    return text_;
}

void TextModel::Appended(std::size_t from) {
    const std::size_t oldCursor = cursor_, oldAnchor = anchor_;
    ClearHistory();
    cursor_ = anchor_ = 0;
    // Only the tail is packed, because the held text is already packed and its CR bytes already
    // stand for paragraph breaks.
    text_.resize(from + PackInPlace(text_.data() + from, text_.size() - from));
    Notify(from, {}, std::string_view(text_).substr(from), oldCursor, oldAnchor);
}

void TextModel::ClearHistory() {
    undo_.clear();
    redo_.clear();
    lastKind_ = Kind::Other;
}

void TextModel::Apply(std::size_t from, std::size_t count, std::string_view inserted,
                      std::string_view removed, std::size_t oldCursor, std::size_t oldAnchor) {
    text_.replace(from, count, inserted);
    Notify(from, removed, std::string_view(text_).substr(from, inserted.size()), oldCursor,
           oldAnchor);
}

void TextModel::Notify(std::size_t from, std::string_view removed, std::string_view added,
                       std::size_t oldCursor, std::size_t oldAnchor) {
    // One search of the added text serves both: most added text holds no break at all.
    const std::size_t first = added.find(PackedParagraphBreak);
    // npos compares greater than any position, so a text known to have no break always takes this
    // branch.
    if (firstBreakKnown_ && from <= firstBreak_) {
        // Where there was none, the first one can only come with the change.
        if (firstBreak_ == std::string::npos)
            firstBreak_ = first == added.npos ? std::string::npos : from + first;
        else
            firstBreakKnown_ = false;
    }
    if (breaksKnown_)
        breaks_ = breaks_ +
                  (first == added.npos ? 0 : CountByte(added.substr(first), PackedParagraphBreak)) -
                  CountByte(removed, PackedParagraphBreak);
    const Change change{from, removed, added};
    for (Observer* o : observers_)
        o->TextChanged(change);
    NotifyCursor(oldCursor, oldAnchor);
}

void TextModel::Replay(std::vector<Edit>& from, std::vector<Edit>& to, bool back) {
    if (from.empty())
        return;
    // The step moves to the other stack first, and `edit` refers to it there.
    to.push_back(std::move(from.back()));
    from.pop_back();
    const Edit& edit = to.back();
    // Undoing removes what the step inserted and puts back what it removed. Undoing typed "ab" at
    // 5 turns into Apply(5, 2, "", "ab") and leaves the cursor at 5.
    const std::string& gone = back ? edit.inserted : edit.removed;
    const std::string& comes = back ? edit.removed : edit.inserted;
    const std::size_t oldCursor = cursor_, oldAnchor = anchor_;
    cursor_ = anchor_ = edit.position + comes.size();
    lastKind_ = Kind::Other;
    Apply(edit.position, gone.size(), comes, gone, oldCursor, oldAnchor);
}

void TextModel::NotifyCursor(std::size_t oldCursor, std::size_t oldAnchor) {
    // Observers are told even when neither the cursor nor the anchor moved.
    for (Observer* o : observers_)
        o->CursorChanged(oldCursor, oldAnchor);
}

std::size_t TextModel::NextChar(std::size_t p) const {
    return std::min(p + 1, text_.size());
}

std::size_t TextModel::PreviousChar(std::size_t p) const {
    // A position past the end steps back to the last character.
    return p == 0 ? 0 : std::min(p, text_.size()) - 1;
}

std::size_t TextModel::NextWord(std::size_t p) const {
    const std::size_t n = text_.size();
    if (p >= n)
        return n;
    // A paragraph break is a step of its own.
    if (At(p) == ParagraphBreak)
        return p + 1;
    const auto inside = [&](std::size_t q) { return q < n && At(q) != ParagraphBreak; };
    // In "foo, bar", a step from 0 stops at 3 at the comma, and a step from 3 crosses ", " to 5.
    if (IsSeparator(At(p))) {
        while (inside(p) && IsSeparator(At(p)))
            ++p;
    } else {
        while (inside(p) && !IsSpace(At(p)) && !IsSeparator(At(p)))
            ++p;
    }
    while (inside(p) && IsSpace(At(p)))
        ++p;
    return p;
}

std::size_t TextModel::PreviousWord(std::size_t p) const {
    if (p == 0)
        return 0;
    // Stepping back across a paragraph break is likewise a step of its own.
    if (At(p - 1) == ParagraphBreak)
        return p - 1;
    const auto inside = [&](std::size_t q) { return q > 0 && At(q - 1) != ParagraphBreak; };
    // In "foo, bar", a step back from 5 crosses the blank and then the comma, stopping at 3.
    while (inside(p) && IsSpace(At(p - 1)))
        --p;
    if (inside(p) && IsSeparator(At(p - 1))) {
        while (inside(p) && IsSeparator(At(p - 1)))
            --p;
    } else {
        while (inside(p) && !IsSeparator(At(p - 1)) && !IsSpace(At(p - 1)))
            --p;
    }
    return p;
}

std::pair<std::size_t, std::size_t> TextModel::ParagraphAt(std::size_t p) const {
    p = std::min(p, text_.size());
    // The search starts at p - 1, so a break standing at `p` belongs to the paragraph it closes.
    const std::size_t before =
        p == 0 ? std::string::npos : text_.rfind(PackedParagraphBreak, p - 1);
    const std::size_t start = before == std::string::npos ? 0 : before + 1;
    const std::size_t next = text_.find(PackedParagraphBreak, p);
    // In "ab\rcd", p = 3 gives [3,5) and p = 2, on the break, gives [0,3).
    return {start, next == std::string::npos ? text_.size() : next + 1};
}

std::pair<std::size_t, std::size_t> TextModel::WordAt(std::size_t p) const {
    p = std::min(p, text_.size());
    const auto [blockStart, blockEnd] = ParagraphAt(p);
    // The paragraph's text, without its break.
    const std::size_t end =
        blockEnd > blockStart && At(blockEnd - 1) == ParagraphBreak ? blockEnd - 1 : blockEnd;
    // The start of the word: from one past `p` back over blanks, then over a run of
    // separators or of word characters. Not at the paragraph's end after a blank or separator.
    std::size_t from = p;
    // In "foo bar", p = 3 (the blank) gives [0,3) and p = 4 gives [4,7). In "foo ", p = 4 at the
    // end gives the empty [4,4).
    if (p > blockStart && !(p == end && (IsSpace(At(p - 1)) || IsSeparator(At(p - 1))))) {
        // Starting one past `p` lets the character at `p` itself belong to the word.
        std::size_t q = p < end ? p + 1 : p;
        while (q > blockStart && IsSpace(At(q - 1)))
            --q;
        if (q > blockStart && IsSeparator(At(q - 1))) {
            while (q > blockStart && IsSeparator(At(q - 1)))
                --q;
        } else {
            while (q > blockStart && !IsSpace(At(q - 1)) && !IsSeparator(At(q - 1)))
                --q;
        }
        from = q;
    }
    // Its end: over the separators or the word characters that follow.
    std::size_t to = from;
    if (from < end) {
        if (IsSeparator(At(from))) {
            // A separator run always takes at least one character, while a blank at `from` leaves
            // the range empty.
            ++to;
            while (to < end && IsSeparator(At(to)))
                ++to;
        } else {
            while (to < end && !IsSpace(At(to)) && !IsSeparator(At(to)))
                ++to;
        }
    }
    return {from, to};
}

std::size_t TextModel::FirstParagraphBreak() const {
    if (!firstBreakKnown_) {
        // firstBreak_ is mutable, so this const getter can fill the cache on first use.
        firstBreak_ = text_.find(PackedParagraphBreak);
        firstBreakKnown_ = true;
    }
    return firstBreak_;
}

std::size_t TextModel::ParagraphBreaks() const {
    if (!breaksKnown_) {
        // The break count is recounted in full only after SetText has replaced the whole text.
        breaks_ = CountByte(text_, PackedParagraphBreak);
        breaksKnown_ = true;
    }
    return breaks_;
}

void TextModel::AddObserver(Observer* observer) {
    // Duplicates are not checked, so an observer added twice is told twice, and RemoveObserver
    // drops every copy of it.
    observers_.push_back(observer);
}

void TextModel::RemoveObserver(Observer* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

} // namespace memo
