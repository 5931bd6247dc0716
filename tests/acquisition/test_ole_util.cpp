// The automation client: argument marshalling, result conversion and failure reporting,
// against a recording server of our own.
#include "acquisition/ole_util.h"

#include <gtest/gtest.h>

#include <vector>

#include "captured_log.h"
#include "platform/com_registry.h"
#include "platform/dispatch_server.h"

namespace {

// Shared by the registration in the fixture and by recorder_client::GetClsid, so Create() without
// an argument reaches the recorder.
constexpr com::guid clsid_recorder = com::guid_from_text("{0C5D1E2A-7B41-4C59-9A1E-2F3B4C5D6E7F}");

// What the last call carried, as the server saw it.
struct call_record {
    com::dispid member = 0;
    std::uint32_t lcid = 0;
    std::uint16_t flags = 0;
    bool args_null = false;
    std::vector<com::variant> args;  // in the callee's order: last argument first
    // Runs parallel to args, with an empty entry for an argument that is not a string. The text is
    // copied during the call because the client frees its strings afterwards; a bstrVal kept in
    // args must not be read then.
    std::vector<std::u16string> texts;
    // Read before the server writes to it, so it shows what the client preset.
    std::uint32_t arg_err_in = 0;
};

// The server object is made inside the class factory and the tests hold no pointer to it, so they
// steer and observe it through these globals.
call_record last_call;
com::hresult next_status = com::s_ok;
// Owned by the tests: the server hands out a converted copy, so a string placed here has to be
// cleared here as well.
com::variant next_result;
bool deferred_fill_called = false;

// Deferred fill-in of COM: the server returns only this function, and the client has to call it to
// get the strings. They then belong to the client, which must free them.
com::hresult fill_exception(com::excep_info* e)
{
    deferred_fill_called = true;
    e->source = com::sys_alloc_string(u"scanner");
    e->description = com::sys_alloc_string(u"probe unplugged");
    return com::s_ok;
}

class recorder final : public com::dispatch {
public:
    com::hresult query_interface(const com::guid& iid, void** out) override
    {
        if (iid == com::iid_unknown || iid == com::iid_dispatch) {
            *out = static_cast<com::dispatch*>(this);
            // The pointer handed out carries its own reference, which the caller releases.
            add_ref();
            return com::s_ok;
        }
        *out = nullptr;
        return com::e_nointerface;
    }
    std::uint32_t add_ref() override { return refs_.increment(); }
    std::uint32_t release() override { return com::release_counted(this, refs_); }
    com::hresult invoke(com::dispid member, const com::guid&, std::uint32_t lcid, std::uint16_t flags,
                        com::disp_params* params, com::variant* result, com::excep_info* excep,
                        std::uint32_t* arg_err) override
    {
        // Starting from a fresh record keeps the arguments of earlier calls from piling up in args
        // and texts.
        last_call = call_record();
        last_call.member = member;
        last_call.lcid = lcid;
        last_call.flags = flags;
        last_call.args_null = params->args == nullptr;
        last_call.arg_err_in = *arg_err;
        for (std::uint32_t i = 0; i < params->arg_count; ++i) {
            last_call.args.push_back(params->args[i]);
            last_call.texts.push_back(params->args[i].vt == com::vt_bstr ? com::bstr_text(params->args[i].bstrVal) : u"");
        }
        // Only the function is set; source and description stay empty until the client calls it.
        if (next_status == com::disp_e_exception)
            excep->deferred_fill_in = fill_exception;
        // Index 1 is what the logged line " = 1 parameter" in the failure table refers to.
        if (next_status == com::disp_e_typemismatch)
            *arg_err = 1;
        // Converting to the value's own type makes a plain copy, so the client can clear its
        // result while next_result stays valid. With other statuses the result is left as the
        // client passed it.
        if (next_status == com::s_ok)
            com::variant_change_type(result, &next_result, 0, next_result.vt);
        return next_status;
    }

private:
    com::ref_count refs_;
};

class recorder_client : public ole_util {
public:
    const com::guid* GetClsid() const override { return &clsid_recorder; }
};

class ole_util_fixture : public testing::Test {
protected:
    ole_util_fixture()
    {
        // The factory holds a reference of its own across query_interface and gives it back
        // afterwards, so the reference the caller ends up with is the one query_interface took.
        com::register_class(clsid_recorder, u"Quorvane.Recorder", [](const com::guid& iid, void** out) {
            auto* r = new recorder;
            r->add_ref();
            const com::hresult hr = r->query_interface(iid, out);
            r->release();
            return hr;
        });
        // The globals outlive a test, so each one starts from success and an empty result.
        // last_call needs no reset, as invoke replaces it.
        next_status = com::s_ok;
        com::variant_clear(&next_result);
        deferred_fill_called = false;
        EXPECT_TRUE(client.Create());
    }
    ~ole_util_fixture() override
    {
        // Frees a string that a test left in next_result, as the failed coercion does. The client
        // member is destroyed only after this body, so it still holds its object while the class
        // is unregistered.
        com::variant_clear(&next_result);
        com::unregister_class(clsid_recorder);
    }

    recorder_client client;
};

TEST_F(ole_util_fixture, a_call_without_argument_codes_passes_no_argument_array)
{
    // A null pointer and a list holding just the terminating zero both mean no arguments.
    for (const std::uint8_t* codes : {static_cast<const std::uint8_t*>(nullptr), reinterpret_cast<const std::uint8_t*>("")}) {
        EXPECT_TRUE(client.InvokeHelper(5, com::dispatch_method, com::vt_empty, nullptr, codes));
        EXPECT_EQ(last_call.member, 5);
        EXPECT_TRUE(last_call.args_null);
        EXPECT_TRUE(last_call.args.empty());
        EXPECT_EQ(last_call.lcid, 0x0400u);
        // All ones is no usable argument index, so a server that leaves it alone can be told from
        // one that reports argument 0.
        EXPECT_EQ(last_call.arg_err_in, 0xFFFFFFFFu);
    }
}

TEST_F(ole_util_fixture, arguments_arrive_in_reverse_and_made_strings_are_freed)
{
    const long strings_before = com::bstr_live_count();
    // One byte per argument, ended by zero: 0x02 takes the 7 as a 16-bit integer, 0x08 takes the
    // wide text and makes a string of it.
    const std::uint8_t codes[] = {0x02, 0x08, 0};
    client.InvokeHelper(9, com::dispatch_method, com::vt_empty, nullptr, codes, 7, u"ab");
    ASSERT_EQ(last_call.args.size(), 2u);
    EXPECT_EQ(last_call.args[1].vt, com::vt_i2);
    EXPECT_EQ(last_call.args[1].iVal, 7);
    EXPECT_EQ(last_call.args[0].vt, com::vt_bstr);
    EXPECT_EQ(last_call.texts[0], u"ab");
    // The string made for u"ab" is gone once InvokeHelper returns, which is why its content was
    // checked through texts.
    EXPECT_EQ(com::bstr_live_count(), strings_before);
}

TEST_F(ole_util_fixture, each_code_takes_its_argument_and_stores_its_type)
{
    std::int16_t flag = 5;
    std::int32_t counter = 0;
    // The codes are the variant type numbers, with 0x40 added for by reference: 0x4B is 0x0B
    // (boolean) and 0x43 is 0x03 (32-bit integer). Variadic arguments are promoted, so 1.5 travels
    // as a double although 0x04 stores a float.
    const std::uint8_t codes[] = {0x03, 0x04, 0x05, 0x0B, 0x11, 0x4B, 0x43, 0x02, 0};
    client.InvokeHelper(1, com::dispatch_method, com::vt_empty, nullptr, codes, 70000, 1.5, 2.25, 3, 0x1FF, &flag,
                        &counter, 0x12345);
    ASSERT_EQ(last_call.args.size(), 8u);
    // Undoes the reversal: of eight arguments, the first passed lies at args[7] and the last at
    // args[0].
    const auto arg = [](std::size_t i) { return last_call.args[7 - i]; };
    EXPECT_EQ(arg(0).vt, com::vt_i4);
    EXPECT_EQ(arg(0).lVal, 70000);
    EXPECT_EQ(arg(1).vt, com::vt_r4);
    EXPECT_FLOAT_EQ(arg(1).fltVal, 1.5f);
    EXPECT_EQ(arg(2).vt, com::vt_r8);
    EXPECT_DOUBLE_EQ(arg(2).dblVal, 2.25);
    EXPECT_EQ(arg(3).vt, com::vt_bool);
    // A nonzero value becomes variant_true, here from 3.
    EXPECT_EQ(arg(3).boolVal, com::variant_true);
    EXPECT_EQ(arg(4).vt, com::vt_ui1);
    // 0x1FF is cut to its low 8 bits.
    EXPECT_EQ(arg(4).bVal, 0xFF);
    EXPECT_EQ(arg(5).vt, com::vt_byref | com::vt_bool);
    EXPECT_EQ(arg(5).byref, &flag);
    EXPECT_EQ(flag, -1) << "a by-reference boolean is rewritten as all ones";
    EXPECT_EQ(arg(6).vt, com::vt_byref | com::vt_i4);
    EXPECT_EQ(arg(6).byref, &counter);
    EXPECT_EQ(arg(7).vt, com::vt_i2);
    EXPECT_EQ(arg(7).iVal, 0x2345) << "a 16-bit argument keeps its low 16 bits";
}

TEST_F(ole_util_fixture, an_unlisted_code_takes_no_argument)
{
    // 0x0E still fills a slot, with a zero value, but must not consume an argument. If it did, it
    // would swallow 22 and the last 0x03 would read past the arguments passed.
    const std::uint8_t codes[] = {0x03, 0x0E, 0x03, 0};
    client.InvokeHelper(1, com::dispatch_method, com::vt_empty, nullptr, codes, 11, 22);
    ASSERT_EQ(last_call.args.size(), 3u);
    EXPECT_EQ(last_call.args[2].lVal, 11);
    EXPECT_EQ(last_call.args[1].vt, 0x0E);
    EXPECT_EQ(last_call.args[1].llVal, 0);
    EXPECT_EQ(last_call.args[0].lVal, 22);
}

TEST_F(ole_util_fixture, results_are_converted_to_the_requested_type)
{
    next_result.vt = com::vt_bool;
    next_result.boolVal = com::variant_true;
    // Starting at 7 shows that the whole int is written, as 1 or 0 and not as the -1 of a variant
    // boolean.
    int flag = 7;
    EXPECT_TRUE(client.InvokeHelper(1, com::dispatch_method, com::vt_bool, &flag, nullptr));
    EXPECT_EQ(flag, 1);

    next_result.boolVal = com::variant_false;
    EXPECT_TRUE(client.InvokeHelper(1, com::dispatch_method, com::vt_bool, &flag, nullptr));
    EXPECT_EQ(flag, 0);

    next_result.vt = com::vt_i4;
    next_result.lVal = 42;
    std::int16_t small = 0;
    EXPECT_TRUE(client.InvokeHelper(1, com::dispatch_method, com::vt_i2, &small, nullptr));
    EXPECT_EQ(small, 42);
    double real = 0.0;
    EXPECT_TRUE(client.InvokeHelper(1, com::dispatch_method, com::vt_r8, &real, nullptr));
    EXPECT_DOUBLE_EQ(real, 42.0);

    const long strings_before = com::bstr_live_count();
    next_result.vt = com::vt_bstr;
    next_result.bstrVal = com::sys_alloc_string(u"Version: 4.1");
    wxString text;
    EXPECT_TRUE(client.InvokeHelper(1, com::dispatch_method, com::vt_bstr, &text, nullptr));
    EXPECT_EQ(text, "Version: 4.1");
    com::variant_clear(&next_result);
    EXPECT_EQ(com::bstr_live_count(), strings_before);
}

TEST_F(ole_util_fixture, a_failed_coercion_writes_nothing_and_reports_failure)
{
    captured_log log;
    next_result.vt = com::vt_bstr;
    next_result.bstrVal = com::sys_alloc_string(u"not a number");
    // The call itself succeeds here; only the conversion of the text to a number fails, and that
    // alone must turn the return value false.
    std::int32_t value = -5;
    EXPECT_FALSE(client.InvokeHelper(3, com::dispatch_method, com::vt_i4, &value, nullptr));
    EXPECT_EQ(value, -5);
    EXPECT_TRUE(log.contains(wxLOG_Debug, "Call to IDispatch::Invoke for method 3 return value coercion failed."));
}

TEST_F(ole_util_fixture, an_unknown_result_type_writes_nothing)
{
    captured_log log;
    next_result.vt = com::vt_i4;
    next_result.lVal = 3;
    std::int64_t value = -1;
    EXPECT_FALSE(client.InvokeHelper(1, com::dispatch_method, 15, &value, nullptr));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(log.contains(wxLOG_Debug, "Unknown return type in InvokeHelper"));
}

struct failure_case {
    com::hresult status;
    const char* line;
};

TEST_F(ole_util_fixture, failed_calls_leave_the_result_and_log_the_status)
{
    // COM counts s_false as a success code, yet only s_ok passes here. Unlisted codes are logged
    // in hexadecimal without a prefix.
    const failure_case cases[] = {
        {com::s_false, " IDispatch::Invoke failed with an unexpected error code 1"},
        {com::e_unexpected, " IDispatch::Invoke returns E_UNEXPECTED"},
        {com::disp_e_membernotfound, " IDispatch::Invoke returns DISP_E_MEMBERNOTFOUND"},
        {com::disp_e_typemismatch, " incorrect type is returned in the puArgErr = 1 parameter. "},
        {com::disp_e_badparamcount, " IDispatch::Invoke returns DISP_E_BADPARAMCOUNT"},
        {com::rpc_e_disconnected, " IDispatch::Invoke failed with an unexpected error code 80010108"},
    };
    for (const failure_case& c : cases) {
        captured_log log;
        next_status = c.status;
        next_result.vt = com::vt_i4;
        next_result.lVal = 9;
        // An empty variant converts to 0, so 123 surviving shows that the result is not even
        // converted after a failed status.
        std::int32_t value = 123;
        EXPECT_FALSE(client.InvokeHelper(17, com::dispatch_method, com::vt_i4, &value, nullptr));
        EXPECT_EQ(value, 123);
        EXPECT_TRUE(log.contains(wxLOG_Debug, "Calling Invoke for method with index 17"));
        EXPECT_TRUE(log.contains(wxLOG_Debug, c.line)) << c.line;
    }
}

TEST_F(ole_util_fixture, an_exception_is_filled_in_logged_and_its_strings_freed)
{
    captured_log log;
    const long strings_before = com::bstr_live_count();
    next_status = com::disp_e_exception;
    client.InvokeHelper(2, com::dispatch_method, com::vt_empty, nullptr, nullptr);
    EXPECT_TRUE(deferred_fill_called);
    EXPECT_TRUE(log.contains(wxLOG_Debug, " Exception source: scanner"));
    EXPECT_TRUE(log.contains(wxLOG_Debug, " Exception description: probe unplugged"));
    // fill_exception sets no help file, and the line is logged with nothing after the colon.
    EXPECT_TRUE(log.contains(wxLOG_Debug, " Exception help file: "));
    EXPECT_EQ(com::bstr_live_count(), strings_before);
}

TEST(ole_util_create, an_unregistered_class_is_reported_and_leaves_the_object_empty)
{
    captured_log log;
    {
        // The inner scope destroys the unbound client while the log is still captured, so its
        // destructor is exercised without an object too.
        recorder_client client;
        com::unregister_class(clsid_recorder);
        EXPECT_FALSE(client.Create());
        EXPECT_FALSE(client.is_bound());
        // Fails one step earlier than the call above: the name finds no class identifier, so no
        // object creation is tried.
        EXPECT_FALSE(client.Create(u"No.Such.Class"));
    }
    EXPECT_TRUE(log.contains(wxLOG_Debug, "Error: HResult is 80040154 for CoCreateInstance"));
    EXPECT_TRUE(log.contains(wxLOG_Debug, "for CLSIDFromProgID"));
}

TEST_F(ole_util_fixture, a_class_is_also_created_by_its_programmatic_identifier)
{
    recorder_client other;
    EXPECT_TRUE(other.Create(u"Quorvane.Recorder"));
    EXPECT_TRUE(other.is_bound());
}

} // namespace
