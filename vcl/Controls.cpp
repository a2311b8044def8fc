/*
 * TControl keeps its own position and size and copies them to the wrapped widget with ApplyBounds
 * after every change, so the stored values can be set before the widget has a parent. The widget
 * is held by a QPointer, which becomes null once Qt destroys the widget, and each widget call
 * checks it first.
 */
#include "vcl/Controls.h"

#include "vcl/Forms.h"
#include "vcl/QtText.h"

TControl::TControl(TComponent* AOwner, QWidget* widget, int defaultWidth, int defaultHeight)
    : TComponent(AOwner), widget_(widget), width_(defaultWidth), height_(defaultHeight) {
    ApplyBounds();
}

TControl::~TControl() {
    // If the widget is already gone, data() is null and the delete does nothing.
    delete widget_.data();
}

void TControl::SetParent(TForm* parent) {
    if (!widget_)
        return;
    // A null parent detaches the widget and leaves it hidden.
    widget_->setParent(parent ? parent->ClientArea() : nullptr);
    // Geometry is relative to the parent, so it is set again after reparenting.
    ApplyBounds();
    // A control made later lies above the ones made before it.
    if (parent) {
        widget_->raise();
        widget_->show();
    }
    // Subclasses react here, after the widget is placed and shown.
    ParentChanged();
}

int TControl::GetLeft() const {
    return left_;
}
void TControl::SetLeft(int left) {
    left_ = left;
    ApplyBounds();
}
int TControl::GetTop() const {
    return top_;
}
void TControl::SetTop(int top) {
    top_ = top;
    ApplyBounds();
}
int TControl::GetWidth() const {
    return width_;
}
void TControl::SetWidth(int width) {
    width_ = width;
    ApplyBounds();
}
int TControl::GetHeight() const {
    return height_;
}
void TControl::SetHeight(int height) {
    height_ = height;
    ApplyBounds();
}
void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    ApplyBounds();
}

void TControl::SetName(const AnsiString& name) {
    if (widget_)
        widget_->setObjectName(ToQString(name));
}

void TControl::ApplyBounds() {
    if (widget_)
        widget_->setGeometry(left_, top_, width_, height_);
}
