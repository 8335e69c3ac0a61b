#pragma once
// convertor_private::Step: one conversion step of a chain. A step converts
// the context's working coordinates in place: forward from the geographic
// side towards the source system, backward the other way. Each step reads
// its parameters once when it is built and derives its constants there, so
// forward and backward do arithmetic only.
//
// A step owns its successor: destroying the first step destroys the chain.
#include "convertor/Context.h"

namespace convertor_private {

class Step {
public:
    explicit Step(Context& context) : context_(&context) {}
    virtual ~Step();
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

    virtual int inputKind() const = 0;
    virtual int outputKind() const = 0;
    virtual const char* name() const = 0;   // the recipe name
    virtual void forward() = 0;
    virtual void backward() = 0;
    // A text step given two numbers instead of texts: backward as if its
    // texts held the numbers written with ten decimals. False when the step
    // cannot take numbers so (the caller then writes the texts).
    virtual bool backwardNumbers(double, double) { return false; }

    Step* next() const { return next_; }
    Step* previous() const { return previous_; }
    // Links `step` after this one and takes ownership of it.
    void append(Step* step);

protected:
    Context& context() const { return *context_; }

private:
    Context* context_;
    Step* next_ = nullptr;
    Step* previous_ = nullptr;
};

}  // namespace convertor_private
