# gdb -p PID -batch -x thread-stacks.py: every thread's stack of a stalled Ardour tool, one frame a
# line with the shared object that holds it (as the preloaded crash trace writes a crashed one), and
# a last line that says whether our module holds up the process: whether any thread that Ardour
# started is inside Ombrevallis.so. The plug-in's own threads (whose entry lies in our module) are
# listed too, but one of them waiting for its next tick holds nothing up.
import os
import gdb

RUNTIME = ("libc.so", "libstdc++.so", "libpthread.so", "ld-linux")


def is_ours(path):
    return os.path.basename(path) == "Ombrevallis.so"


held = []
for inferior in gdb.inferiors():
    for thread in sorted(inferior.threads(), key=lambda t: t.num):
        thread.switch()
        print("thread %d (LWP %d) %s" % (thread.num, thread.ptid[1], thread.name or ""))
        objects = []
        frame = gdb.newest_frame()
        while frame is not None and len(objects) < 200:
            pc = frame.pc()
            where = gdb.solib_name(pc) or gdb.current_progspace().filename or "?"
            print("#%d %#x %s in %s" % (len(objects), pc, frame.name() or "??", where))
            objects.append(where)
            try:
                frame = frame.older()
            except gdb.error:
                break
        entry = next((o for o in reversed(objects) if not any(r in os.path.basename(o) for r in RUNTIME)), "")
        if any(is_ours(o) for o in objects) and not is_ours(entry):
            held.append(thread.num)
if held:
    print("verdict: our module is on the stack of Ardour's thread(s) %s" % ", ".join(map(str, held)))
else:
    print("verdict: no thread of Ardour's is inside our module")
