#!/usr/bin/env python3
"""The data commands as a user runs them, on real processes: a folder of a fresh installation
(made by kalmir-setup) with a call log and a phone book written here, and what export, import
and stats write read back with Python's own csv, json and xml readers.

Usage: exchange_e2e_test.py PROGRAM SETUP
  PROGRAM  the executable with the data commands (kalmir, or the test stand-in)
  SETUP    kalmir-setup
"""

import csv
import datetime
import io
import json
import os
import pty
import re
import resource
import select
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kalmir_files  # noqa: E402

PROGRAM = SETUP = None


def read_bytes(path):
    with open(path, 'rb') as f:
        return f.read()


def year_of(day, month, today):
    """The year of a call on day.month seen on today: the latest year in which that day is not
    in the future (29 February: the latest leap year)."""
    year = today.year
    while True:
        try:
            date = datetime.date(year, month, day)
        except ValueError:
            year -= 1
            continue
        if date <= today:
            return date
        year -= 1


def calendar_date(stored, today):
    m = re.fullmatch(r' ?(\d{1,2})\. ?(\d{1,2}) ?', stored)
    if not m:
        return None
    day, month = int(m.group(1)), int(m.group(2))
    if not 1 <= month <= 12:
        return None
    try:
        datetime.date(2000, month, day)  # a leap year: 29.02 is a day
    except ValueError:
        return None
    return year_of(day, month, today)


class DataCommands(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = os.path.join(self.tmp.name, 'data')
        subprocess.run([SETUP, self.dir], check=True, stdout=subprocess.DEVNULL)
        self.env = dict(os.environ, LC_ALL='C.UTF-8')
        self.env.pop('KALMIR_DIR', None)

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def kalmir(self, *args, **kw):
        return subprocess.run([PROGRAM, *args], capture_output=True, env=self.env, **kw)

    def fixture(self, calls=1500):
        log, people = kalmir_files.sample_log(calls)
        people = people + [('12-4---', 'две\nстроки'), ('1234567', ' ')]
        log.append(('12-4---', '1', '01. 1', ' 0:00'))
        log.append(('1234567', '2', '00. 0', '25:61'))
        kalmir_files.write_log(self.path('KALMIR.OPS'), log)
        kalmir_files.write_book(self.path('KALMIR.BOO'), people)
        return log, dict(people)

    def test_exported_csv_read_back_by_pythons_csv_module_equals_the_records(self):
        log, book = self.fixture()
        r = self.kalmir('export', 'calls', '--dir', self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = list(csv.reader(io.StringIO(r.stdout.decode('utf-8'), newline='')))
        self.assertEqual(rows[0], ['n', 'number', 'category', 'date', 'time', 'name', 'datetime'])
        expected = [[str(n), number, category, date, time,
                     book.get(number, '') if book.get(number, '').strip(' ') else '']
                    for n, (number, category, date, time) in enumerate(log, 1)]
        self.assertEqual([row[:6] for row in rows[1:]], expected)

    def test_a_spreadsheet_sorts_the_csv_by_its_datetime_column(self):
        log, _ = self.fixture(300)
        before = datetime.date.today()
        r = self.kalmir('export', 'calls', '--dir', self.dir)
        after = datetime.date.today()
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = list(csv.DictReader(io.StringIO(r.stdout.decode('utf-8'), newline='')))
        self.assertEqual(len(rows), len(log))
        for row in rows:
            day = calendar_date(row['date'], before)
            clock = re.fullmatch(r' ?(\d{1,2}):(\d\d)', row['time'])
            if day is None or not clock or int(clock[1]) > 23 or int(clock[2]) > 59:
                self.assertEqual(row['datetime'], '', row)
                continue
            moments = {datetime.datetime.combine(calendar_date(row['date'], d),
                                                 datetime.time(int(clock[1]), int(clock[2])))
                       for d in (before, after)}
            self.assertIn(datetime.datetime.fromisoformat(row['datetime']), moments, row)
        # Sorted as a spreadsheet sorts text, the column runs in time order, the calls without
        # a calendar day apart at the top.
        dated = sorted((row for row in rows if row['datetime']), key=lambda row: row['datetime'])
        moments = [datetime.datetime.fromisoformat(row['datetime']) for row in dated]
        self.assertEqual(moments, sorted(moments))
        self.assertGreater(len(dated), len(rows) // 2)
        self.assertLess(len(dated), len(rows))

    def test_json_jsonl_and_ncid_forms(self):
        log, book = self.fixture(200)
        before = datetime.date.today()
        outputs = {}
        for form in ('json', 'jsonl', 'ncid'):
            out = self.path('calls.' + form)
            r = self.kalmir('export', 'calls', '--dir', self.dir, '--format', form,
                            '--output', out)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, encoding='utf-8', newline='') as f:
                outputs[form] = f.read()
        after = datetime.date.today()
        calls = json.loads(outputs['json'])
        self.assertEqual(calls, [json.loads(line) for line in outputs['jsonl'].splitlines()])
        self.assertEqual(len(calls), len(log))
        for n, (call, (number, category, date, time)) in enumerate(zip(calls, log), 1):
            self.assertEqual((call['n'], call['number'], call['category'], call['date'],
                              call['time']), (n, number, category, date, time))
            day = calendar_date(date, before)
            if day is None:
                self.assertIsNone(call['datetime'])
            else:
                self.assertIn(call['datetime'][:10],
                              (day.isoformat(), calendar_date(date, after).isoformat()))
        lines = outputs['ncid'].split('\r\n')
        self.assertEqual(lines[-1], '')
        self.assertEqual(len(lines) - 1, len(log))
        for line in lines[:-1]:
            self.assertRegex(line, r'^CID: \*DATE\*\d{8}\*TIME\*\d{4}\*LINE\*-\*NMBR\*[^*]{7}'
                                   r'\*MESG\*NONE\*NAME\*[^*\r\n]+\*$')

    def test_stats_on_the_fixture_log_and_its_picture(self):
        log, book = self.fixture()
        before = datetime.date.today()
        r = self.kalmir('stats', '--dir', self.dir, '--format', 'json', '--top', '3')
        after = datetime.date.today()
        self.assertEqual(r.returncode, 0, r.stderr)
        stats = json.loads(r.stdout)
        self.assertEqual(stats['calls'], len(log))
        hours = [0] * 24
        months = [0] * 12
        for _, _, date, time in log:
            h = int(time[:2]) if re.fullmatch(r' ?\d{1,2}:\d\d', time) else 99
            if h < 24 and int(time[-2:]) < 60:
                hours[h] += 1
            if calendar_date(date, before):
                months[calendar_date(date, before).month - 1] += 1
        self.assertEqual(stats['per_hour'], hours)
        self.assertEqual(stats['per_month'], months)
        self.assertEqual(stats['untimed'], 1)
        self.assertEqual(stats['undated'], 1)
        weekdays = {tuple(self.weekdays(log, day)) for day in (before, after)}
        self.assertIn(tuple(stats['per_weekday']), weekdays)
        none = sum(1 for c in log if set(c[0]) == {'-'})
        partial = sum(1 for c in log if '-' in c[0] and set(c[0]) != {'-'})
        self.assertEqual(stats['identified'],
                         {'full': len(log) - none - partial, 'partial': partial, 'none': none})
        # A number the unit made out not at all is no one caller: counted apart, never listed.
        counts = {}
        for c in log:
            if set(c[0]) != {'-'}:
                counts[c[0]] = counts.get(c[0], 0) + 1
        top = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0].encode('cp866')))[:3]
        self.assertEqual([(t['number'], t['calls'], t['name']) for t in stats['top']],
                         [(n, c, book.get(n) or None) for n, c in top])

        picture = self.path('stats.svg')
        r = self.kalmir('stats', '--dir', self.dir, '--plot', picture)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b'', b''))
        root = ET.parse(picture).getroot()
        self.assertEqual(root.tag, '{http://www.w3.org/2000/svg}svg')
        texts = [t.text for t in root.iter('{http://www.w3.org/2000/svg}text')]
        self.assertIn('Звонков: %d, номеров: %d' % (len(log), len(counts)), texts)
        self.assertIn('Мама', ' '.join(texts))
        self.assertEqual(root.find('{http://www.w3.org/2000/svg}title').text,
                         'KALMIR: статистика звонков')
        self.assertIn('без календарной даты: 1', ' '.join(texts))

        # A range of days leaves out the calls outside it and those of no calendar date.
        dated = [calendar_date(c[2], before) for c in log]
        first = min(d for d in dated if d)
        r = self.kalmir('stats', '--dir', self.dir, '--format', 'json', '--since', first.isoformat(),
                        '--until', first.isoformat())
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(json.loads(r.stdout)['calls'], sum(1 for d in dated if d == first))

    @staticmethod
    def weekdays(log, today):
        days = [0] * 7
        for _, _, date, _ in log:
            d = calendar_date(date, today)
            if d:
                days[d.weekday()] += 1
        return days

    def test_text_charts_on_a_utf8_terminal(self):
        self.fixture(300)
        r = self.kalmir('stats', '--dir', self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        text = r.stdout.decode('utf-8')
        self.assertIn('Calls per hour of the day', text)
        self.assertIn('█', text)
        self.assertIn('Мама', text)

    def on_a_terminal(self, *args):
        """Runs the program with standard error a terminal: the exit code and what it showed."""
        master, slave = pty.openpty()
        p = subprocess.Popen([PROGRAM, *args], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=slave, env=self.env)
        os.close(slave)
        seen = b''
        while True:
            ready, _, _ = select.select([master], [], [], 60)
            if not ready:
                break
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the other side is closed
                break
            if not chunk:
                break
            seen += chunk
        os.close(master)
        return p.wait(60), seen

    def test_progress_bar_only_on_a_terminal_and_for_a_long_log(self):
        kalmir_files.write_log(self.path('KALMIR.OPS'),
                               [('5551234', '1', '05. 3', ' 9:05')] * 150000)
        out = self.path('calls.csv')
        code, seen = self.on_a_terminal('export', 'calls', '--dir', self.dir, '--output', out)
        self.assertEqual(code, 0)
        self.assertIn(b'export calls [', seen)
        self.assertIn(b'100%  150000 of 150000', seen)
        self.assertTrue(seen.endswith(b'\r\x1b[K'), seen[-40:])
        self.assertEqual(read_bytes(out).count(b'\r\n'), 150001)

        r = self.kalmir('export', 'calls', '--dir', self.dir, '--output', out)
        self.assertEqual((r.returncode, r.stderr), (0, b''))
        # -q: not even on a terminal.
        for args in (['export', 'calls', '-q', '--output', out], ['stats', '--quiet']):
            self.assertEqual(self.on_a_terminal(*args, '--dir', self.dir), (0, b''), args)

    def test_help_usage_and_exit_codes(self):
        r = self.kalmir('--help')
        self.assertEqual(r.returncode, 0)
        for word in (b'export', b'import', b'stats'):
            self.assertIn(word, r.stdout)
        r = self.kalmir('import', 'book', '--help')
        self.assertEqual(r.returncode, 0)
        for option in (b'--dry-run', b'--replace', b'--last7', b'--truncate', b'--unit-digits',
                       b'--charset', b'--dir'):
            self.assertIn(option, r.stdout)
        r = self.kalmir('export', 'calls', '--frobnicate')
        self.assertEqual(r.returncode, 64)
        self.assertIn(b'--frobnicate', r.stderr)
        r = self.kalmir('export', 'calls', '--dir', self.path('nowhere'))
        self.assertEqual(r.returncode, 1)
        self.assertIn(b'kalmir: cannot open ', r.stderr)
        self.assertEqual(len(r.stderr.splitlines()), 1)

    def test_each_help_names_its_own_exit_codes(self):
        cases = [
            ([], {0, 1, 2, 64, 69, 78, 129, 130, 143}),
            (['serve'], {0, 1, 64, 69, 78}),
            (['setup'], {0, 1, 64}),
            (['collect'], {0, 1, 64, 69, 78}),
            (['export', 'calls'], {0, 1, 2, 64, 65}),
            (['export', 'book'], {0, 1, 2, 64}),
            (['import', 'book'], {0, 1, 2, 64, 65}),
            (['stats'], {0, 1, 2, 64}),
        ]
        for command, codes in cases:
            r = self.kalmir(*command, '--help')
            self.assertEqual(r.returncode, 0, command)
            footer = r.stdout.decode('utf-8').split('Exit codes:')[1]
            said = {int(n) for n in re.findall(r'(?<![\w.-])(\d+)(?:\.\.\d+)?(?![\w.])', footer)}
            self.assertEqual(said, codes, (command, footer))

    def test_a_quiet_import_with_repeats_and_characters_code_page_866_lacks(self):
        people = os.path.join(self.tmp.name, 'people.csv')
        with open(people, 'w', encoding='utf-8') as f:
            f.write('5551234,Иванов\n+7 495 123-45-67,Москва\n5551234,Grü\n7654321,€ 5\n')
        r = self.kalmir('import', 'book', people, '--dir', self.dir, '--dry-run')
        self.assertEqual(r.returncode, 0, r.stderr)
        out = r.stdout.decode('utf-8')
        self.assertIn(': 1 added, 0 kept, 0 replaced, 3 refused\n', out)
        self.assertIn('  line 4: the comment "€ 5" holds "€" (U+20AC)', out)
        self.assertNotIn('repeats', out)  # line 3, refused for its ü, repeats nothing
        r = self.kalmir('import', 'book', people, '--dir', self.dir, '--replace-unknown-chars',
                        '-q')
        self.assertEqual((r.returncode, r.stdout), (0, b''), r.stderr)
        self.assertEqual(r.stderr.decode('utf-8'),
                         'kalmir: %s: line 2: the number "+7 495 123-45-67" has 11 digits; '
                         'the phone book holds at most 7\n' % people)
        r = self.kalmir('export', 'book', '--dir', self.dir)
        self.assertEqual(r.stdout.decode('utf-8'),
                         'number,comment\r\n5551234,Иванов\r\n7654321,? 5\r\n')
        # With the ü taken, line 3 repeats line 1, and the summary lists it.
        r = self.kalmir('import', 'book', people, '--dir', self.dir, '--replace-unknown-chars')
        out = r.stdout.decode('utf-8')
        self.assertIn(': 0 added, 2 kept, 0 replaced, 1 refused, 1 repeated\n', out)
        self.assertIn('  line 3: "5551234" repeats line 1; the phone book keeps "Иванов"\n', out)

    def test_no_data_folder_names_the_setup_command(self):
        empty = os.path.join(self.tmp.name, 'empty')
        os.mkdir(empty)
        r = self.kalmir('stats', '--dir', empty)
        self.assertEqual(r.returncode, 1)
        self.assertIn(('kalmir setup %s makes one, kalmir setup --repair %s writes the missing '
                       'files of one' % (empty, empty)).encode(), r.stderr)

    def test_import_through_kalmir_dir_and_a_dry_run(self):
        csv_file = os.path.join(self.tmp.name, 'people.csv')
        with open(csv_file, 'w', encoding='utf-8') as f:
            f.write('phone,name\n"555 12 34","Петров, Пётр"\n+7 495 123-45-67,Москва\n')
        before = read_bytes(self.path('KALMIR.BOO'))
        self.env['KALMIR_DIR'] = self.dir
        r = self.kalmir('import', 'book', csv_file, '--dry-run')
        self.assertEqual(r.returncode, 0, r.stderr)
        out = r.stdout.decode('utf-8')
        self.assertIn(': 1 added, 0 kept, 0 replaced, 1 refused', out)
        self.assertIn('line 3: the number "+7 495 123-45-67" has 11 digits', out)
        self.assertEqual(read_bytes(self.path('KALMIR.BOO')), before)
        r = self.kalmir('import', 'book', csv_file, '--last7')
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(': 2 added', r.stdout.decode('utf-8'))
        r = self.kalmir('export', 'book')
        self.assertEqual(r.stdout.decode('utf-8'),
                         'number,comment\r\n1234567,Москва\r\n5551234,"Петров, Пётр"\r\n')

    def test_a_file_size_limit_is_a_failed_write_not_the_end_of_the_command(self):
        # No file of the command may grow past 4 KiB: what it writes fails as on a full disk,
        # and it says so and leaves the old files as they were, no temporary file beside.
        self.fixture(300)
        people = os.path.join(self.tmp.name, 'people.csv')
        with open(people, 'w', encoding='utf-8') as f:
            f.write(''.join('%07d,Абонент %d\n' % (1000000 + i, i) for i in range(200)))
        book = read_bytes(self.path('KALMIR.BOO'))
        out = os.path.join(self.tmp.name, 'out')
        cases = [
            (['import', 'book', people], 1, b'cannot write the phone book'),
            (['export', 'calls', '--output', out], 101, b'file size limit'),
            (['stats', '--plot', out + '.svg'], 101, b'file size limit'),
        ]

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        for args, code, said in cases:
            r = self.kalmir(*args, '--dir', self.dir, preexec_fn=limited)
            self.assertEqual(r.returncode, code, (args, r.stderr))
            self.assertIn(said, r.stderr, args)
            self.assertNotIn(b'added', r.stdout, args)
        self.assertEqual(read_bytes(self.path('KALMIR.BOO')), book)
        self.assertEqual(sorted(os.listdir(self.tmp.name)), ['data', 'people.csv'])
        self.assertFalse([n for n in os.listdir(self.dir) if n.endswith('.kalmir-tmp')])

    def test_an_import_summary_nobody_reads_after_its_first_line(self):
        # As in `kalmir import book FILE | head -1`: the book is written before the summary,
        # and the summary's reader going away is said, not taken for a failed import.
        people = os.path.join(self.tmp.name, 'people.csv')
        with open(people, 'w', encoding='utf-8') as f:
            f.write('5551234,Первый\n')
            f.write('+7 495 123-45-67,слишком длинный\n' * 20000)
        p = subprocess.Popen([PROGRAM, 'import', 'book', people, '--dir', self.dir],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
        first = p.stdout.readline()
        p.stdout.close()
        err = p.stderr.read()
        p.stderr.close()
        self.assertEqual(p.wait(60), 0, err)
        self.assertIn(b': 1 added, 0 kept, 0 replaced, 20000 refused', first)
        self.assertIn(b'(its reader has gone); the phone book was written', err)
        r = self.kalmir('export', 'book', '--dir', self.dir)
        self.assertEqual(r.stdout.decode('utf-8'), 'number,comment\r\n5551234,Первый\r\n')


if __name__ == '__main__':
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PROGRAM, SETUP = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
