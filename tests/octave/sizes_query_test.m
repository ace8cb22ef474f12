% The module in GNU Octave, a MEX host none of us wrote: direct calls only.
% Usage: octave-cli --no-window-system sizes_query_test.m MODULE_DIR
1;
args = argv();
addpath(args{1});
failures = 0;

function v = expected_vector(entries)
  v = zeros(38, 1);
  for k = 1:rows(entries)
    v(entries(k, 1) + 1) = entries(k, 2);
  end
end

function failures = check(failures, name, condition)
  if condition
    printf('ok   %s\n', name);
  else
    printf('FAIL %s\n', name);
    failures = failures + 1;
  end
end

function two_results()
  [a, b] = quarvelmonde(1, 2, 3, 0);
end

function message = raised_by(f)
  message = '';
  try
    f();
  catch err
    message = err.message;
  end
end

none = expected_vector([7 2; 19 5200229; 23 8192]);
two = expected_vector([2 1; 3 1; 6 1; 7 2; 19 5200229; 23 33562626; 31 2]);

failures = check(failures, 'no parameters', isequal(quarvelmonde([], [], [], 0), none));
failures = check(failures, 'two accepted', isequal(quarvelmonde([], [], [], 0, 8, 2), two));
failures = check(failures, 'two accepted, 31 bits, bits in', isequal(quarvelmonde([], [], [], 0, 31, 1), two));
failures = check(failures, 'rejected input type', isequal(quarvelmonde([], [], [], 0, 8, 3), none));
failures = check(failures, 'rejected number of bits', isequal(quarvelmonde([], [], [], 0, 32, 2), none));
failures = check(failures, 'five arguments', isequal(quarvelmonde([], [], [], 0, 8), none));
failures = check(failures, 'seven arguments', isequal(quarvelmonde([], [], [], 0, 8, 2, 1), none));
failures = check(failures, 'empty number of bits', isequal(quarvelmonde([], [], [], 0, [], 1), two));
failures = check(failures, 'result shape', isequal(size(quarvelmonde([], [], [], 0)), [38 1]));
failures = check(failures, 'record-shaped second argument of one row', ...
                 isequal(quarvelmonde([], [1 5200229], [], 0), none));

% No result asked for: the vector still arrives, as ans.
clear ans;
quarvelmonde([], [], [], 0, 8, 2);
failures = check(failures, 'vector arrives without a result asked for', exist('ans', 'var') && isequal(ans, two));

label = 'MEX level2 S-function "quarvelmonde"';
% The host prefixes the function name to a raised message.
prefix = 'quarvelmonde: ';
failures = check(failures, 'three arguments', ...
  strcmp(raised_by(@() quarvelmonde(1, 2, 3)), [prefix label ' must be called with at least 4 right hand arguments']));
failures = check(failures, 'two results', ...
  strcmp(raised_by(@two_results), [prefix label ' called with too many left hand arguments']));
flag_message = [prefix 'The 4th right hand argument, FLAG, passed to ' label ' must be an integer'];
failures = check(failures, 'flag 0.5', strcmp(raised_by(@() quarvelmonde(1, 2, 3, 0.5)), flag_message));
failures = check(failures, 'flag NaN', strcmp(raised_by(@() quarvelmonde(1, 2, 3, NaN)), flag_message));
failures = check(failures, 'flag row', strcmp(raised_by(@() quarvelmonde(1, 2, 3, [0 0])), flag_message));
failures = check(failures, 'flag complex', strcmp(raised_by(@() quarvelmonde(1, 2, 3, 1i)), flag_message));
failures = check(failures, 'flag text', strcmp(raised_by(@() quarvelmonde(1, 2, 3, 'a')), flag_message));
failures = check(failures, 'flag int32', strcmp(raised_by(@() quarvelmonde(1, 2, 3, int32(0))), flag_message));
failures = check(failures, 'flag 1', ...
  strcmp(raised_by(@() quarvelmonde(1, 2, 3, 1)), [prefix 'Invalid flag passed to ' label]));

printf('%d failed\n', failures);
exit(failures > 0);
