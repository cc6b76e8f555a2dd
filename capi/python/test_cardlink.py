"""The Python binding on a copy of the program folder (argv[1]) with the simulated reader: the
default card read as a dict, its photo, and the watch seeing a swap and a removal."""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

FOLDER = None


def sim(action):
    subprocess.run([os.path.join(FOLDER, "cardlink"), "sim"] + action.split(), check=True,
                   stdout=subprocess.DEVNULL)


class BindingTest(unittest.TestCase):
    def test_reads_the_default_card(self):
        document = cardlink.read(program_folder=FOLDER, working_folder=FOLDER, language="en")
        self.assertEqual(document["outcome"], "card")
        self.assertEqual(document["reason"], "ok")
        self.assertEqual(document["fields"][4], "110105199003071239")
        self.assertTrue(cardlink.version().startswith("1."))

    def test_photo_and_errors(self):
        with cardlink.Reader(program_folder=FOLDER, working_folder=FOLDER, language="en") as reader:
            self.assertIsNone(reader.photo())
            document = reader.read(photo_png=True)
            self.assertTrue(document["photo"]["png"].startswith("iVBORw0KGgo"))
            self.assertEqual(reader.photo(cardlink.PNG)[1:4], b"PNG")
            self.assertEqual(reader.photo(cardlink.BMP)[:2], b"BM")
            self.assertTrue(reader.photo(cardlink.BMP_PATH).endswith("P110105199003071239.bmp"))
            with self.assertRaises(cardlink.Error) as raised:
                cardlink.Reader(program_folder=FOLDER)
            self.assertEqual(raised.exception.status, 5)  # CARDLINK_E_BUSY

    def test_watch_sees_a_swap_and_a_removal(self):
        seen, changed = [], threading.Condition()

        def told(kind, placement, document, error):
            with changed:
                seen.append((kind, placement, document and document["fields"][4]))
                changed.notify_all()

        def wait(count):
            with changed:
                self.assertTrue(changed.wait_for(lambda: len(seen) >= count, 20), seen)

        with cardlink.Reader(program_folder=FOLDER, working_folder=FOLDER) as reader:
            reader.watch(told, interval_ms=50)
            wait(1)
            sim("card long-term")
            wait(2)
            sim("card none")
            wait(3)
            reader.stop_watch()
        sim("reset")
        self.assertEqual(seen[:3], [("card", 1, "110105199003071239"),
                                    ("card", 2, "110102195209180310"), ("removed", 2, None)])


if __name__ == "__main__":
    scratch = tempfile.mkdtemp(prefix="cardlink-python-")
    FOLDER = os.path.join(scratch, "cardlink")
    shutil.copytree(sys.argv[1], FOLDER, symlinks=True)
    for leftover in ("hardware/sdt/sim.ini", "img"):
        path = os.path.join(FOLDER, leftover)
        shutil.rmtree(path) if os.path.isdir(path) else os.path.exists(path) and os.remove(path)
    sys.path.insert(0, FOLDER)  # the module as the program folder holds it, beside the library
    import cardlink
    try:
        unittest.main(argv=sys.argv[:1])
    finally:
        shutil.rmtree(scratch)
