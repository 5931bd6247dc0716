// The automation layer under the scanner sources: string and variant handling, class
// registration and the addresses that servers hand out for their frames.
#include "platform/com_registry.h"
#include "platform/com_types.h"
#include "platform/shared_addresses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(automation_strings, keep_their_length_and_are_counted_until_freed)
{
    // The count covers every live string in the process, so the test compares against a baseline
    // and not against zero.
    const long before = com::bstr_live_count();
    // The explicit length 3 carries the text past its embedded null; built from the bare pointer,
    // the view would end after "a" with length 1.
    com::bstr s = com::sys_alloc_string(std::u16string_view(u"a\0b", 3));
    EXPECT_EQ(com::sys_string_len(s), 3u);
    EXPECT_EQ(com::bstr_text(s), std::u16string(u"a\0b", 3));
    EXPECT_EQ(com::bstr_live_count(), before + 1);
    com::sys_free_string(s);
    EXPECT_EQ(com::bstr_live_count(), before);
    // A null string reads as an empty one, so callers need no check of their own.
    EXPECT_EQ(com::sys_string_len(nullptr), 0u);
    EXPECT_EQ(com::bstr_text(nullptr), u"");
}

com::variant of_i4(std::int32_t v)
{
    com::variant r;
    r.vt = com::vt_i4;
    r.lVal = v;
    return r;
}

// The returned variant owns a newly allocated string: the caller has to release it with
// variant_clear before reusing the variant, or the live count stays raised.
com::variant of_text(const char16_t* text)
{
    com::variant r;
    r.vt = com::vt_bstr;
    r.bstrVal = com::sys_alloc_string(text);
    return r;
}

TEST(variant_change_type, numbers_convert_within_range_and_overflow_fails)
{
    com::variant out;
    com::variant in = of_i4(300);
    EXPECT_EQ(com::variant_change_type(&out, &in, 0, com::vt_i2), com::s_ok);
    EXPECT_EQ(out.iVal, 300);
    // 300 fits the signed 16-bit range but exceeds 255, the unsigned 8-bit limit; `out` still
    // holds the 16-bit result of the step before.
    EXPECT_EQ(com::variant_change_type(&out, &in, 0, com::vt_ui1), com::disp_e_overflow);
    EXPECT_EQ(out.vt, com::vt_i2) << "a failed conversion leaves the destination as it was";
    EXPECT_EQ(com::variant_change_type(&out, &in, 0, com::vt_bool), com::s_ok);
    EXPECT_EQ(out.boolVal, com::variant_true);
    EXPECT_EQ(com::variant_change_type(&out, &in, 0, com::vt_r8), com::s_ok);
    EXPECT_DOUBLE_EQ(out.dblVal, 300.0);
    in = of_i4(70000);
    // 70000 is above 32767, the largest signed 16-bit value.
    EXPECT_EQ(com::variant_change_type(&out, &in, 0, com::vt_i2), com::disp_e_overflow);
}

TEST(variant_change_type, text_converts_to_numbers_only_when_it_is_one)
{
    // The blanks around the digits are deliberate: they must not stop the conversion.
    com::variant in = of_text(u" 42 ");
    com::variant out;
    EXPECT_EQ(com::variant_change_type(&out, &in, 0, com::vt_i4), com::s_ok);
    EXPECT_EQ(out.lVal, 42);
    com::variant_clear(&in);
    in = of_text(u"4.1.3");
    EXPECT_EQ(com::variant_change_type(&out, &in, 0, com::vt_r8), com::disp_e_typemismatch);
    com::variant_clear(&in);

    // Taken after the clear above, so the count at the end covers just the string that the
    // in-place conversions create and free.
    const long before = com::bstr_live_count();
    in = of_i4(-7);
    // Source and destination are the same variant, so the old value has to be read before the
    // result overwrites it.
    EXPECT_EQ(com::variant_change_type(&in, &in, 0, com::vt_bstr), com::s_ok);
    EXPECT_EQ(com::bstr_text(in.bstrVal), u"-7");
    EXPECT_EQ(com::variant_change_type(&in, &in, 0, com::vt_i2), com::s_ok) << "in place, freeing the text";
    EXPECT_EQ(in.iVal, -7);
    EXPECT_EQ(com::bstr_live_count(), before);
}

TEST(variant_change_type, by_reference_values_are_not_converted)
{
    std::int32_t target = 5;
    com::variant in;
    in.vt = com::vt_byref | com::vt_i4;
    // The pointer is valid and the target type matches, so the by-reference flag alone causes the
    // refusal.
    in.byref = &target;
    com::variant out;
    EXPECT_EQ(com::variant_change_type(&out, &in, 0, com::vt_i4), com::disp_e_badvartype);
}

TEST(com_registry, classes_come_and_go_and_initialisation_nests)
{
    constexpr com::guid clsid = com::guid_from_text("{11111111-2222-3333-4444-555555555555}");
    // Starts non-null to show that a failed creation resets the output pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(com::co_create_instance(clsid, nullptr, com::clsctx_inproc_server, com::iid_unknown, &out),
              com::regdb_e_classnotreg);
    EXPECT_EQ(out, nullptr);
    int made = 0;
    // The factory refuses with its own code, which tells a call that reached it from one that
    // found no class. It holds `made` by reference, so it must be unregistered before the test
    // returns.
    com::register_class(clsid, u"Test.Class", [&made](const com::guid&, void** o) {
        ++made;
        *o = nullptr;
        return com::e_nointerface;
    });
    EXPECT_EQ(com::co_create_instance(clsid, nullptr, com::clsctx_inproc_server, com::iid_unknown, &out),
              com::e_nointerface);
    EXPECT_EQ(made, 1);
    com::guid found;
    EXPECT_EQ(com::clsid_from_progid(u"Test.Class", &found), com::s_ok);
    EXPECT_TRUE(found == clsid);
    com::unregister_class(clsid);
    EXPECT_EQ(com::clsid_from_progid(u"Test.Class", &found), com::co_e_classstring);

    EXPECT_EQ(com::co_initialize(), com::s_ok);
    // A nested call reports s_false but still counts, hence the two uninitialise calls below.
    EXPECT_EQ(com::co_initialize(), com::s_false);
    com::co_uninitialize();
    com::co_uninitialize();
}

TEST(shared_addresses, blocks_resolve_only_while_published)
{
    std::vector<std::int16_t> samples(10, 3);
    // The size is in bytes: 10 samples of 2 bytes give the 20 checked below.
    const std::int32_t handle = com::publish_address(samples.data(), samples.size() * 2);
    EXPECT_NE(handle, 0);
    const auto block = com::resolve_address(handle);
    EXPECT_EQ(block.data(), reinterpret_cast<const std::byte*>(samples.data()));
    EXPECT_EQ(block.size(), 20u);
    com::withdraw_address(handle);
    // The samples are still alive here, so the empty result comes from the withdrawal alone.
    EXPECT_TRUE(com::resolve_address(handle).empty());
    EXPECT_TRUE(com::resolve_address(0).empty());
    // Zero doubles as the failure result, which is why it must never resolve to a block.
    EXPECT_EQ(com::publish_address(nullptr, 4), 0);
}

} // namespace
