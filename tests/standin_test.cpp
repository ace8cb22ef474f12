// The stand-in host's call: the error call does not return, and what a call
// allocated is released when it returns, error or not. Exercises the stand-in
// libraries alone, with calls of its own in place of the module.
#include <gtest/gtest.h>

#include <cmath>

#include "standin/host_side/arrays.h"
#include "standin/host_side/module_call.h"
#include "standin/libmx/call_context.h"

namespace {

// The functions below have the fixed signature of a MEX entry point, with no room for a context
// argument, so they report to the tests through these two variables.
bool reachedAfterError = false;
size_t allocationsSeenInside = 0;

// Allocates twice, a plain block and a matrix, and sets left[0] before raising. That lets the test
// see both that the memory is released and that the half-made result is withdrawn.
void MEX_CALL raisesAfterAllocating(int, mxArray* left[], int, const mxArray*[]) {
    mxCalloc(4, 8);
    left[0] = mxCreateDoubleMatrix(2, 2, mxREAL);
    allocationsSeenInside = standinLiveAllocations();
    // The buffer is gone once the call has been abandoned, so the message has to be copied before
    // that for the test to compare it afterwards.
    char text[] = "raised from a stack buffer";
    mexErrMsgTxt(text);
    reachedAfterError = true;
}

// Three allocations are live at the end, and just the one in left[0] outlives the call. Both the
// block and the matrix start zeroed, so the result is 0, 2, 0: block[2] is 1, and 1 + 1 goes to
// index 1.
void MEX_CALL returnsAResult(int, mxArray* left[], int, const mxArray*[]) {
    auto* block = static_cast<double*>(mxCalloc(3, sizeof(double)));
    block[2] = 1.0;
    mxCreateDoubleMatrix(1, 1, mxREAL);  // not handed over: released
    left[0] = mxCreateDoubleMatrix(1, 3, mxREAL);
    mxGetPr(left[0])[1] = block[2] + 1.0;
    allocationsSeenInside = standinLiveAllocations();
}

void MEX_CALL nestsACall(int, mxArray* left[], int, const mxArray*[]) {
    mxArray* inner[1] = {nullptr};
    const standin::CallOutcome outcome = standin::callMexFunction(raisesAfterAllocating, 1, inner, 0, nullptr);
    left[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    // Writes 1 if the inner call raised and handed nothing over, else 0. Creating the matrix after
    // the inner error also shows that the outer call can still allocate.
    mxGetPr(left[0])[0] = outcome.raised && inner[0] == nullptr ? 1.0 : 0.0;
}

TEST(StandinCall, TheErrorCallDoesNotReturnAndReleasesTheCallsMemory) {
    reachedAfterError = false;
    mxArray* left[1] = {nullptr};
    // An outer scope around the call, so that memory the call failed to release would show up in
    // the count below. The count is taken before this scope ends, since ending it would hide a
    // leak.
    standinBeginAllocationScope();
    const standin::CallOutcome outcome = standin::callMexFunction(raisesAfterAllocating, 1, left, 0, nullptr);
    EXPECT_EQ(standinLiveAllocations(), 0u) << "nothing leaked into the outer scope";
    standinEndAllocationScope(nullptr, 0);
    EXPECT_TRUE(outcome.raised);
    EXPECT_EQ(outcome.message, "raised from a stack buffer");
    EXPECT_FALSE(reachedAfterError);
    EXPECT_EQ(allocationsSeenInside, 2u);
    EXPECT_EQ(left[0], nullptr) << "an abandoned call hands nothing over";
}

TEST(StandinCall, AFinishedCallHandsOverItsResultsOnly) {
    mxArray* left[1] = {nullptr};
    const standin::CallOutcome outcome = standin::callMexFunction(returnsAResult, 1, left, 0, nullptr);
    EXPECT_FALSE(outcome.raised);
    EXPECT_EQ(allocationsSeenInside, 3u);
    ASSERT_NE(left[0], nullptr);
    EXPECT_EQ(standin::valuesOf(left[0]), (std::vector<double>{0, 2, 0}));
    // A result that was handed over belongs to the caller, so the test has to destroy it.
    standinDestroyArray(left[0]);
}

TEST(StandinCall, CallsNestAndAnInnerErrorEndsOnlyTheInnerCall) {
    mxArray* left[1] = {nullptr};
    // The output count passed is 0, yet left[0] is still handed over when the function sets it.
    const standin::CallOutcome outcome = standin::callMexFunction(nestsACall, 0, left, 0, nullptr);
    EXPECT_FALSE(outcome.raised);
    standin::HostArray result(left[0]);
    EXPECT_EQ(standin::valuesOf(result.get()), std::vector<double>{1.0});
}

// Checks predicates against arrays that differ in one property. The int32 scalar is numeric but
// not double, and the text is neither. Index 5 is the last of the 2 by 3 elements, and 1e308 is
// close to the largest double but still finite.
TEST(StandinArrays, PredicatesAnswerBothWays) {
    standin::HostArray real = standin::doubleArray(2, 3, {1, 2, 3, 4, 5, 6});
    standin::HostArray cplx = standin::complexScalar(1, 2);
    standin::HostArray sparse = standin::sparseScalar(1);
    standin::HostArray empty = standin::emptyArray();
    standin::HostArray int32 = standin::int32Scalar(5);
    standin::HostArray chars = standin::text("ab");
    EXPECT_EQ(mxGetM(real.get()), 2u);
    EXPECT_EQ(mxGetN(real.get()), 3u);
    EXPECT_EQ(mxGetNumberOfElements(real.get()), 6u);
    EXPECT_EQ(mxGetPr(real.get())[5], 6.0);
    EXPECT_FALSE(mxIsComplex(real.get()));
    EXPECT_TRUE(mxIsComplex(cplx.get()));
    EXPECT_FALSE(mxIsSparse(real.get()));
    EXPECT_TRUE(mxIsSparse(sparse.get()));
    EXPECT_TRUE(mxIsEmpty(empty.get()));
    EXPECT_EQ(mxGetPr(empty.get()), nullptr);
    EXPECT_FALSE(mxIsEmpty(real.get()));
    EXPECT_TRUE(mxIsDouble(real.get()));
    EXPECT_FALSE(mxIsDouble(int32.get()));
    EXPECT_TRUE(mxIsNumeric(int32.get()));
    EXPECT_FALSE(mxIsNumeric(chars.get()));
    EXPECT_FALSE(mxIsDouble(chars.get()));
    EXPECT_TRUE(mxIsInf(-HUGE_VAL));
    EXPECT_FALSE(mxIsInf(1e308));
    EXPECT_TRUE(mxIsNaN(std::nan("")));
    EXPECT_FALSE(mxIsNaN(0.0));
}

}  // namespace
