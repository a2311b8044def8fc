#pragma once
// A control wraps one Qt widget, placed at absolute pixel positions in its parent form's
// client area. Without a parent it is never shown.

#include "vcl/Classes.h"

#include <QPointer>
#include <QWidget>

class TForm;

class TControl : public TComponent {
public:
    ~TControl() override;

    void SetParent(TForm* parent);

    int GetLeft() const;
    void SetLeft(int left);
    int GetTop() const;
    void SetTop(int top);
    int GetWidth() const;
    void SetWidth(int width);
    int GetHeight() const;
    void SetHeight(int height);
    void SetBounds(int left, int top, int width, int height);

    void SetName(const AnsiString& name) override;
    QWidget* Widget() const { return widget_.data(); }

protected:
    // Takes ownership of `widget` and gives it its default size.
    TControl(TComponent* AOwner, QWidget* widget, int defaultWidth, int defaultHeight);
    virtual void ParentChanged() {}

private:
    void ApplyBounds();

    QPointer<QWidget> widget_;
    int left_ = 0, top_ = 0, width_, height_;
};
