// Exception records when memory runs out: creation and traceback entries
// degrade instead of raising.
#include "tests/unit/test_support.h"
#include "py/objexcept.h"

class Except : public VmTest {};

TEST_F(Except, LockedHeapUsesTheSharedEmergencyRecords) {
    gc_lock();
    vx_obj_t e = VX_OBJ_NULL;
    vx_obj_t raised = catch_raise([&] {
        e = vx_obj_new_exception_msg_varg(&vx_type_KeyError, VX_ERROR_TEXT("%q must be >= %d"), (qstr)VX_QSTR_key, 3);
        // No room for the traceback object or its entries: dropped silently.
        vx_obj_exception_add_traceback(e, VX_QSTR_main, 10, VX_QSTR_index);
    });
    EXPECT_EQ(raised, VX_OBJ_NULL);
    EXPECT_EQ(vx_obj_get_type(e), &vx_type_KeyError);
    EXPECT_EQ(VX_OBJ_TO_PTR<vx_obj_exception_t>(e), &VX_STATE_VM(vx_emergency_exception_obj));
    EXPECT_EQ(vx_obj_exception_get_native(e)->args->len, 0u);
    size_t n, *values;
    vx_obj_exception_get_traceback(e, &n, &values);
    EXPECT_EQ(n, 0u);
    // The next exception made the same way takes over the shared record.
    vx_obj_t e2 = vx_obj_new_exception(&vx_type_ValueError);
    EXPECT_EQ(e2, e);
    EXPECT_EQ(vx_obj_get_type(e), &vx_type_ValueError);
    gc_unlock();

    // With memory again, entries are recorded (in the emergency traceback
    // object the first entry fell back to) and the exception prints.
    vx_obj_exception_add_traceback(e2, VX_QSTR_main, 20, VX_QSTR_insert);
    vx_obj_exception_get_traceback(e2, &n, &values);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(values[1], 20u);
    EXPECT_EQ(exception_text(e2), "ValueError: ");
}

TEST_F(Except, TracebackGrowsThreeWordsAtATime) {
    vx_obj_t e = vx_obj_new_exception(&vx_type_ValueError);
    for (size_t line = 1; line <= 5; line++) {
        vx_obj_exception_add_traceback(e, VX_QSTR_main, line, VX_QSTR_index);
    }
    vx_obj_traceback_t *tb = vx_obj_exception_get_native(e)->traceback;
    EXPECT_EQ(tb->len, 15u);
    EXPECT_GE(tb->alloc, 15u);
    EXPECT_NE(tb, &VX_STATE_VM(vx_emergency_traceback_obj));
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(tb->data[3 * i + 1], i + 1);
    }
    vx_obj_exception_clear_traceback(e);
    size_t n, *values;
    vx_obj_exception_get_traceback(e, &n, &values);
    EXPECT_EQ(n, 0u);
}
